#include "platform/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/listing_order.h"

namespace orvelta {
namespace {

// One name of the folder: where it lies in the name buffer and what
// readdir said it is.
struct NameSlot {
  uint64_t key;   // sortKey() of the name's first eight bytes
  uint64_t key2;  // sortKey() of the eight after them
  uint32_t offset;
  uint16_t length;
  unsigned char type;  // DT_*
};

// The first eight bytes of `name` with the letters a to z folded to upper
// case, big-endian, zero-padded. Comparing two keys gives listingNameLess's
// answer whenever they differ (a name never holds a zero byte, so a name
// that ends early sorts first, as listingNameLess has it); names that agree
// in them are compared by the key of their next eight bytes, and only names
// that agree in sixteen folded bytes need the full comparison. Camera names
// ("IMG_0001.JPG", "IMG_0001.CR2", "IMG_20190523_142311.jpg") nearly always
// differ within those, so sorting a large folder costs an integer compare
// or two per step instead of a loop over bytes.
uint64_t sortKey(const char* name, size_t length) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    auto c = static_cast<unsigned char>(i < length ? name[i] : 0);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    key = (key << 8) | c;
  }
  return key;
}

OpenStatus statusOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return {OpenResult::refused, error};
    case ENOENT:
    case ENOTDIR:
    case ELOOP:  // swapped for a link since the listing (opened without following links)
    case ESTALE:
      return {OpenResult::gone, error};
    case EMFILE:
    case ENFILE:
      return {OpenResult::noHandles, error};
    default:
      return {OpenResult::failed, error};
  }
}

int openRetrying(int folder, const char* name, int flags) {
  int fd;
  do {
    fd = openat(folder, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

TFileId idOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

TFileId idOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? idOf(st) : TFileId{};
}

// A name of one folder as a C string; false when it can't be one.
bool copyName(std::string_view name, char (&out)[NAME_MAX + 1]) {
  if (name.empty() || name.size() > NAME_MAX || name.find('\0') != std::string_view::npos ||
      name.find('/') != std::string_view::npos) {
    return false;
  }
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

class PosixDirListing final : public DirListing {
 public:
  // Takes `fd`, an open folder, and reads its names; error() says whether
  // that worked.
  explicit PosixDirListing(int fd) : fd_(fd), self_(idOf(fd)) { readAll(); }
  ~PosixDirListing() override { closeHandle(); }
  PosixDirListing(const PosixDirListing&) = delete;
  PosixDirListing& operator=(const PosixDirListing&) = delete;

  // The error number that kept the names from being read, or 0.
  int error() const { return error_; }

  size_t count() const override { return slots_.size(); }
  std::string_view nameAt(size_t index) const override {
    const NameSlot& slot = slots_[index];
    return {nameAt(slot), slot.length};
  }
  bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) override;
  bool listedAsFolder(size_t index) const override { return slots_[index].type == DT_DIR; }
  // Unknown where the file system numbers nothing (inode 0): folders that
  // all showed the same number would all pass for one another.
  TFileId identity() const override { return self_.Inode != 0 ? self_ : TFileId{}; }
  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    OpenStatus status;
    return tryOpenFolder(name, status);
  }
  ReadFile openFile(std::string_view name) override {
    OpenStatus status;
    return tryOpenFile(name, status);
  }
  std::unique_ptr<DirListing> tryOpenFolder(std::string_view name, OpenStatus& status) override;
  ReadFile tryOpenFile(std::string_view name, OpenStatus& status) override;
  void release() override;
  OpenStatus reopenAbove(DirListing& child) override;
  OpenStatus reopenIn(DirListing* parent, std::string_view name) override;

 private:
  void readAll();
  void addName(const char* name, unsigned char type);
  void closeHandle();
  OpenStatus adopt(int fd);
  ReadFile openLinkedFile(const char* name, OpenStatus& status);
  const char* nameAt(const NameSlot& slot) const { return names_.data() + slot.offset; }

  // Where the folder is read through a stream (not on Linux): the stream
  // holds a buffer of 32 KB, kept only until the folder is released; a
  // reopened folder has the descriptor alone.
  DIR* dir_ = nullptr;
  int fd_;       // -1 while released
  TFileId self_;  // taken when opened: the walk's ancestors, and a reopen knows the folder again by it
  int error_ = 0;
  // All names of the folder in one buffer, each ended by NUL: one folder's
  // names is all the walk holds per level, without a heap block per name.
  // Neither changes after readAll, so lookups on several threads only read.
  std::vector<char> names_;
  std::vector<NameSlot> slots_;
};

void PosixDirListing::addName(const char* name, unsigned char type) {
  if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
  const size_t length = std::strlen(name);
  slots_.push_back({sortKey(name, length), length > 8 ? sortKey(name + 8, length - 8) : 0,
                    static_cast<uint32_t>(names_.size()), static_cast<uint16_t>(length), type});
  names_.insert(names_.end(), name, name + length + 1);
}

void PosixDirListing::readAll() {
#ifdef __linux__
  // The system call itself: a readdir stream would ask about the
  // descriptor twice more (fstat, fcntl) and take 32 KB from the heap, for
  // every folder.
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = getdents64(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read that fails part way must not pass for the end of the folder.
    if (got < 0) error_ = errno;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      addName(entry->d_name, entry->d_type);
      at += entry->d_reclen;
    }
  }
#else
  dir_ = fdopendir(fd_);
  if (dir_ == nullptr) {
    error_ = errno;
    return;
  }
  for (;;) {
    // A read that fails part way must not pass for the end of the folder.
    errno = 0;
    dirent* d = readdir(dir_);
    if (d == nullptr) {
      error_ = errno;
      break;
    }
    addName(d->d_name, d->d_type);
  }
#endif
  std::sort(slots_.begin(), slots_.end(), [this](const NameSlot& a, const NameSlot& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.key2 != b.key2) return a.key2 < b.key2;
    return listingNameLess({nameAt(a), a.length}, {nameAt(b), b.length});
  });
}

void PosixDirListing::closeHandle() {
  if (dir_ != nullptr) {
    closedir(dir_);  // closes fd_ too
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  dir_ = nullptr;
  fd_ = -1;
}

void setFolder(TSearchRec& entry) {
  // A folder needs no stat: it has no size of its own in the tables.
  entry.IsFolder = true;
  entry.IsRegular = false;
  entry.Size = 0;
  entry.Time = TFileTime{};
  entry.Id = TFileId{};
  entry.Stamp = TFileStamp{};
}

void setFile(TSearchRec& entry, const struct stat& st) {
  entry.IsFolder = false;
  entry.IsRegular = S_ISREG(st.st_mode);
  entry.Size = static_cast<int64_t>(st.st_size);
  entry.Time = localFileTime(static_cast<int64_t>(st.st_mtim.tv_sec));
  entry.Id = idOf(st);
  entry.Stamp = {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool PosixDirListing::lookUp(size_t index, TSearchRec& entry, ReadFile* file) {
  const NameSlot& slot = slots_[index];
  const char* name = nameAt(slot);
  entry.Name = std::string_view(name, slot.length);
  if (slot.type == DT_DIR) {
    setFolder(entry);
    return true;
  }
  struct stat st {};
  // A file the run opens anyway: open it now and take size and time from
  // it, instead of a stat now and an open and a stat later. Anything but a
  // regular file, or one that can't be opened, goes the usual way; so does
  // a link put in its place since the listing (O_NOFOLLOW): its target is
  // checked before anything opens it.
  if (file != nullptr && slot.type == DT_REG) {
    const int fd = openRetrying(fd_, name, kReadFlags | O_NOFOLLOW);
    if (fd >= 0) {
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        *file = ReadFile(fd);
        setFile(entry, st);
        return true;
      }
      ::close(fd);
    }
  }
  bool isLink = slot.type == DT_LNK;
  if (slot.type == DT_UNKNOWN) {
    if (fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;  // vanished
    isLink = S_ISLNK(st.st_mode);
  }
  if ((slot.type != DT_UNKNOWN || isLink) && fstatat(fd_, name, &st, 0) != 0) {
    return false;  // vanished, or a link without a target
  }
  if (S_ISDIR(st.st_mode)) {
    if (isLink) return false;  // links to folders are not walked
    setFolder(entry);
    return true;
  }
  setFile(entry, st);
  return true;
}

std::unique_ptr<DirListing> openFolderAt(int parent, const char* path, int extraFlags, OpenStatus& status) {
  const int fd = openRetrying(parent, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
  if (fd < 0) {
    status = statusOf(errno);
    return nullptr;
  }
  auto listing = std::make_unique<PosixDirListing>(fd);
  if (listing->error() != 0) {
    status = statusOf(listing->error());
    return nullptr;
  }
  status = {};
  return listing;
}

std::unique_ptr<DirListing> PosixDirListing::tryOpenFolder(std::string_view name, OpenStatus& status) {
  char cname[NAME_MAX + 1];
  if (!copyName(name, cname)) {
    status = {OpenResult::gone, ENOENT};
    return nullptr;
  }
  // O_NOFOLLOW: a folder swapped for a link since it was listed is not followed.
  return openFolderAt(fd_, cname, O_NOFOLLOW, status);
}

ReadFile PosixDirListing::tryOpenFile(std::string_view name, OpenStatus& status) {
  char cname[NAME_MAX + 1];
  if (!copyName(name, cname)) {
    status = {OpenResult::gone, ENOENT};
    return ReadFile();
  }
  // Non-blocking, so that a FIFO swapped in since the listing can't hold up
  // the run; never becomes a controlling terminal; a link is not followed
  // here, its target is checked first.
  const int fd = openRetrying(fd_, cname, kReadFlags | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) return openLinkedFile(cname, status);
    status = statusOf(errno);
    return ReadFile();
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    status = {OpenResult::gone, 0};
    return ReadFile();
  }
  status = {};
  return ReadFile(fd);
}

// The file a link `name` points to, if that is a regular file: a FIFO or a
// device behind a link is never opened, not even for a moment.
ReadFile PosixDirListing::openLinkedFile(const char* name, OpenStatus& status) {
  struct stat st {};
  if (fstatat(fd_, name, &st, 0) != 0) {
    status = statusOf(errno);  // no target: gone
    return ReadFile();
  }
  if (!S_ISREG(st.st_mode)) {
    status = {OpenResult::gone, 0};
    return ReadFile();
  }
#ifdef O_PATH
  // The link may be pointed elsewhere between the stat and an open. A
  // path handle opens nothing (no device, no FIFO); the file it names is
  // opened through it only once it shows a regular file.
  const int path = openRetrying(fd_, name, O_PATH | O_CLOEXEC);
  if (path < 0) {
    status = statusOf(errno);
    return ReadFile();
  }
  struct stat target {};
  if (fstat(path, &target) != 0 || !S_ISREG(target.st_mode)) {
    ::close(path);
    status = {OpenResult::gone, 0};
    return ReadFile();
  }
  char viaProc[40];
  std::snprintf(viaProc, sizeof viaProc, "/proc/self/fd/%d", path);
  const int fd = openRetrying(AT_FDCWD, viaProc, kReadFlags);
  const int openError = errno;
  ::close(path);
  if (fd >= 0) {
    status = {};
    return ReadFile(fd);
  }
  if (openError != ENOENT) {  // else no /proc: the plain way below
    status = statusOf(openError);
    return ReadFile();
  }
  st = target;
#endif
  const int fd2 = openRetrying(fd_, name, kReadFlags);
  if (fd2 < 0) {
    status = statusOf(errno);
    return ReadFile();
  }
  struct stat opened {};
  if (fstat(fd2, &opened) != 0 || !S_ISREG(opened.st_mode) || !(idOf(opened) == idOf(st))) {
    ::close(fd2);
    status = {OpenResult::gone, 0};
    return ReadFile();
  }
  status = {};
  return ReadFile(fd2);
}

void PosixDirListing::release() { closeHandle(); }

OpenStatus PosixDirListing::adopt(int fd) {
  if (fd < 0) return statusOf(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !self_.known() || !(idOf(st) == self_)) {
    ::close(fd);
    return {OpenResult::gone, 0};
  }
  closeHandle();
  fd_ = fd;
  return {};
}

OpenStatus PosixDirListing::reopenAbove(DirListing& child) {
  if (fd_ >= 0) return {};
  auto* sub = dynamic_cast<PosixDirListing*>(&child);
  if (sub == nullptr || sub->fd_ < 0) return {OpenResult::gone, 0};
  return adopt(openRetrying(sub->fd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

OpenStatus PosixDirListing::reopenIn(DirListing* parent, std::string_view name) {
  if (fd_ >= 0) return {};
  if (parent == nullptr) {
    // The start folder, by the path it was opened with (a link is the user's choice).
    return adopt(openRetrying(AT_FDCWD, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  auto* above = dynamic_cast<PosixDirListing*>(parent);
  char cname[NAME_MAX + 1];
  if (above == nullptr || above->fd_ < 0 || !copyName(name, cname)) return {OpenResult::gone, 0};
  return adopt(openRetrying(above->fd_, cname, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

// strerror_r comes in two forms; whichever the C library has.
[[maybe_unused]] const char* errorTextOf(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* errorTextOf(const char* result, const char*) { return result; }

}  // namespace

std::string openErrorText(const OpenStatus& status) {
  char buffer[256] = {};
  return errorTextOf(strerror_r(status.Error, buffer, sizeof buffer), buffer);
}

std::unique_ptr<DirListing> openDirListing(const std::string& path, OpenStatus& status) {
  // The start folder itself may be a link to a folder: that is the user's choice.
  return openFolderAt(AT_FDCWD, path.c_str(), 0, status);
}

std::unique_ptr<DirListing> openDirListing(const std::string& path) {
  OpenStatus status;
  return openDirListing(path, status);
}

TFileId identifyFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? idOf(st) : TFileId{};
}

}  // namespace orvelta
