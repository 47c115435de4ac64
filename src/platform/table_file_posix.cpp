#include "platform/table_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvelta {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

class PosixTableFile final : public TableFile {
 public:
  PosixTableFile() { buffer_.reserve(kBufferSize); }
  ~PosixTableFile() override {
    if (fd_ >= 0) {
      flush();
      ::close(fd_);
    }
  }
  PosixTableFile(const PosixTableFile&) = delete;
  PosixTableFile& operator=(const PosixTableFile&) = delete;

  void create(const std::string& path) override { open(path, O_CREAT, true); }
  void openAppend(const std::string& path) override { open(path, O_APPEND, false); }
  void writeLine(std::string_view text) override;
  void close() override;
  int takeIoResult() override {
    const int result = result_;
    result_ = 0;
    return result;
  }

 private:
  void open(const std::string& path, int modeFlags, bool truncate);
  void fail(int error) { result_ = error != 0 ? error : EIO; }
  bool flush();
  bool writeAll(const char* data, size_t size);

  int fd_ = -1;
  int result_ = 0;
  std::vector<char> buffer_;
};

void PosixTableFile::open(const std::string& path, int modeFlags, bool truncate) {
  if (fd_ >= 0) {
    fail(EBUSY);
    return;
  }
  // O_NOFOLLOW: a link planted at the table's name can't make a run empty
  // some other file. O_NONBLOCK: a FIFO there can't hold up the run.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | modeFlags,
                        0666);
  if (fd < 0) {
    fail(errno);
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fail(EINVAL);
    return;
  }
  // Others may read a table while a run holds it, but no second run may
  // write it. Emptied only once the lock is held, so a second run can't
  // empty the tables of the first.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || (truncate && ftruncate(fd, 0) != 0) ||
      fcntl(fd, F_SETFL, modeFlags & O_APPEND) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error);
    return;
  }
  fd_ = fd;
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

bool PosixTableFile::flush() {
  if (buffer_.empty()) return true;
  const bool ok = writeAll(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

void PosixTableFile::writeLine(std::string_view text) {
  if (fd_ < 0) {
    fail(EBADF);
    return;
  }
  if (buffer_.size() + text.size() + 2 > kBufferSize) {
    if (!flush()) return;
    if (text.size() + 2 > kBufferSize) {
      if (writeAll(text.data(), text.size())) writeAll("\r\n", 2);
      return;
    }
  }
  buffer_.insert(buffer_.end(), text.begin(), text.end());
  buffer_.push_back('\r');
  buffer_.push_back('\n');
}

void PosixTableFile::close() {
  if (fd_ < 0) {
    fail(EBADF);
    return;
  }
  flush();
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
}

}  // namespace

std::unique_ptr<TableFile> makeTableFile() { return std::make_unique<PosixTableFile>(); }

}  // namespace orvelta
