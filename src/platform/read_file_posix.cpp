#include "platform/read_file.h"

#include <cerrno>
#include <unistd.h>

namespace orvelta {

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

ReadFile::~ReadFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int64_t ReadFile::read(void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

bool ReadFile::skip(uint64_t count) {
  if (count > static_cast<uint64_t>(INT64_MAX)) return false;
  return ::lseek(static_cast<int>(handle_), static_cast<off_t>(count), SEEK_CUR) >= 0;
}

}  // namespace orvelta
