#include "platform/read_file.h"

#include <cerrno>
#include <unistd.h>

namespace orvelta {

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    position_ = other.position_;
    other.handle_ = -1;
  }
  return *this;
}

ReadFile::~ReadFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// The read position is kept here and every read says where it starts: a
// skip then costs no system call, which a probe makes for every Exif block.
int64_t ReadFile::read(void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(position_));
    if (got >= 0) {
      position_ += static_cast<uint64_t>(got);
      return got;
    }
    if (errno != EINTR) return -1;
  }
}

bool ReadFile::skip(uint64_t count) {
  if (count > static_cast<uint64_t>(INT64_MAX) - position_) return false;
  position_ += count;
  return true;
}

}  // namespace orvelta
