#include "platform/table_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/table_file_reasons.h"
#include "platform/table_line_buffer.h"

namespace orvelta {
namespace {

class PosixTableFile final : public TableFile {
 public:
  PosixTableFile() = default;
  ~PosixTableFile() override {
    if (fd_ >= 0) {
      writeBuffer();
      ::close(fd_);
    }
    releaseHeld();
  }
  PosixTableFile(const PosixTableFile&) = delete;
  PosixTableFile& operator=(const PosixTableFile&) = delete;

  void create(const std::string& path) override;
  void openAppend(const std::string& path) override;
  void writeLine(std::string_view text) override;
  void flush() override;
  void close() override;
  std::string failureReason() const override;
  int takeIoResult() override {
    const int result = result_;
    result_ = 0;
    return result;
  }

 private:
  int openChecked(const std::string& path, int modeFlags, struct stat& st);
  void fail(int error) { result_ = error != 0 ? error : EIO; }
  void failOpen(int error) {
    fail(error);
    openError_ = result_;
  }
  void releaseHeld() {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
  }
  bool writeBuffer();
  bool writeAll(const char* data, size_t size);

  int fd_ = -1;
  // The descriptor of a created file after close(): it keeps the lock until
  // openAppend() takes it up again or the object goes.
  int heldFd_ = -1;
  bool holdOnClose_ = false;
  int result_ = 0;
  int openError_ = 0;  // of the last create() or openAppend(), 0 when it worked
  bool notPlainFile_ = false;
  TableLineBuffer buffer_;
};

// Opens `path` for writing and checks that it is a regular file; -1 with the
// failure recorded otherwise.
int PosixTableFile::openChecked(const std::string& path, int modeFlags, struct stat& st) {
  // O_NOFOLLOW: a link planted at the table's name can't make a run empty
  // some other file. O_NONBLOCK: a FIFO there can't hold up the run.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | modeFlags,
                        0666);
  if (fd < 0) {
    failOpen(errno);
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    failOpen(EINVAL);
    notPlainFile_ = true;
    return -1;
  }
  return fd;
}

void PosixTableFile::create(const std::string& path) {
  openError_ = 0;
  notPlainFile_ = false;
  if (fd_ >= 0) {
    failOpen(EBUSY);
    return;
  }
  releaseHeld();
  struct stat st {};
  const int fd = openChecked(path, O_CREAT, st);
  if (fd < 0) return;
  // Others may read a table while a run holds it, but no second run may
  // write it. Emptied only once the lock is held, so a second run can't
  // empty the tables of the first. F_SETFL clears O_NONBLOCK for the writes.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
    const int error = errno;
    ::close(fd);
    failOpen(error);
    return;
  }
  fd_ = fd;
  holdOnClose_ = true;
}

void PosixTableFile::openAppend(const std::string& path) {
  openError_ = 0;
  notPlainFile_ = false;
  if (fd_ >= 0) {
    failOpen(EBUSY);
    return;
  }
  struct stat st {};
  int fd = openChecked(path, O_APPEND, st);
  if (fd < 0) {
    releaseHeld();
    return;
  }
  struct stat held {};
  if (heldFd_ >= 0 && fstat(heldFd_, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) {
    // The file this object created and still locks: carry on with that
    // descriptor, so the lock never lapses.
    ::close(fd);
    fd = heldFd_;
    heldFd_ = -1;
  } else {
    releaseHeld();
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      failOpen(error);
      return;
    }
  }
  if (fcntl(fd, F_SETFL, O_APPEND) != 0) {
    const int error = errno;
    ::close(fd);
    failOpen(error);
    return;
  }
  fd_ = fd;
  holdOnClose_ = false;
}

bool PosixTableFile::writeAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return false;
    }
    if (written == 0) {
      fail(EIO);
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool PosixTableFile::writeBuffer() {
  return buffer_.writeOut([this](const char* data, size_t size) { return writeAll(data, size); });
}

void PosixTableFile::writeLine(std::string_view text) {
  if (fd_ < 0) {
    fail(EBADF);
    return;
  }
  buffer_.add(text, [this](const char* data, size_t size) { return writeAll(data, size); });
}

void PosixTableFile::flush() {
  if (fd_ < 0) {
    fail(EBADF);
    return;
  }
  writeBuffer();
}

void PosixTableFile::close() {
  if (fd_ < 0) {
    fail(EBADF);
    return;
  }
  writeBuffer();
  if (holdOnClose_) {
    heldFd_ = fd_;
  } else if (::close(fd_) != 0) {
    fail(errno);
  }
  fd_ = -1;
}

std::string PosixTableFile::failureReason() const {
  if (openError_ == 0) return {};
  if (notPlainFile_) return kNotAPlainFileReason;
  // Only the lock fails so: an open with O_NONBLOCK of a plain file doesn't.
  if (openError_ == EWOULDBLOCK) return kTableHeldReason;
  return std::strerror(openError_);
}

}  // namespace

std::unique_ptr<TableFile> makeTableFile() { return std::make_unique<PosixTableFile>(); }

}  // namespace orvelta
