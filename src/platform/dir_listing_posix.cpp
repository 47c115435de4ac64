#include "platform/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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

class PosixDirListing final : public DirListing {
 public:
  explicit PosixDirListing(DIR* dir) : dir_(dir), fd_(dirfd(dir)) { readAll(); }
  ~PosixDirListing() override { closedir(dir_); }
  PosixDirListing(const PosixDirListing&) = delete;
  PosixDirListing& operator=(const PosixDirListing&) = delete;

  size_t count() const override { return slots_.size(); }
  std::string_view nameAt(size_t index) const override {
    const NameSlot& slot = slots_[index];
    return {nameAt(slot), slot.length};
  }
  bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) override;
  std::unique_ptr<DirListing> openFolder(std::string_view name) override;
  ReadFile openFile(std::string_view name) override;

 private:
  void readAll();
  const char* nameAt(const NameSlot& slot) const { return names_.data() + slot.offset; }

  DIR* dir_;
  int fd_;
  // All names of the folder in one buffer, each ended by NUL: one folder's
  // names is all the walk holds per level, without a heap block per name.
  // Neither changes after readAll, so lookups on several threads only read.
  std::vector<char> names_;
  std::vector<NameSlot> slots_;
};

void PosixDirListing::readAll() {
  while (dirent* d = readdir(dir_)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    const size_t length = std::strlen(name);
    slots_.push_back({sortKey(name, length), length > 8 ? sortKey(name + 8, length - 8) : 0,
                      static_cast<uint32_t>(names_.size()), static_cast<uint16_t>(length), d->d_type});
    names_.insert(names_.end(), name, name + length + 1);
  }
  std::sort(slots_.begin(), slots_.end(), [this](const NameSlot& a, const NameSlot& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.key2 != b.key2) return a.key2 < b.key2;
    return listingNameLess({nameAt(a), a.length}, {nameAt(b), b.length});
  });
}

void setFolder(TSearchRec& entry) {
  // A folder needs no stat: it has no size of its own in the tables.
  entry.IsFolder = true;
  entry.IsRegular = false;
  entry.Size = 0;
  entry.Time = TFileTime{};
}

void setFile(TSearchRec& entry, const struct stat& st) {
  entry.IsFolder = false;
  entry.IsRegular = S_ISREG(st.st_mode);
  entry.Size = static_cast<int64_t>(st.st_size);
  entry.Time = localFileTime(static_cast<int64_t>(st.st_mtim.tv_sec));
}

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
  // regular file, or one that can't be opened, goes the usual way.
  if (file != nullptr && slot.type == DT_REG) {
    const int fd = openat(fd_, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

}  // namespace

namespace {

std::unique_ptr<DirListing> openFolderAt(int parent, const char* path, int extraFlags) {
  const int fd = openat(parent, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixDirListing>(dir);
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

std::unique_ptr<DirListing> PosixDirListing::openFolder(std::string_view name) {
  char cname[NAME_MAX + 1];
  if (!copyName(name, cname)) return nullptr;
  // O_NOFOLLOW: a folder swapped for a link since it was listed is not followed.
  return openFolderAt(fd_, cname, O_NOFOLLOW);
}

ReadFile PosixDirListing::openFile(std::string_view name) {
  char cname[NAME_MAX + 1];
  if (!copyName(name, cname)) return ReadFile();
  // Non-blocking, so that a FIFO or device swapped in since the listing can't
  // hold up the run; never becomes a controlling terminal.
  const int fd = openat(fd_, cname, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ReadFile();
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadFile();
  }
  return ReadFile(fd);
}

}  // namespace

std::unique_ptr<DirListing> openDirListing(const std::string& path) {
  // The start folder itself may be a link to a folder: that is the user's choice.
  return openFolderAt(AT_FDCWD, path.c_str(), 0);
}

}  // namespace orvelta
