#include "platform/read_file.h"

#include <windows.h>

#include <climits>
#include <cstdint>

namespace orvelta {
namespace {

void closeHandle(intptr_t handle) {
  if (handle >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    closeHandle(handle_);
    handle_ = other.handle_;
    position_ = other.position_;
    length_ = other.length_;
    waited_ = other.waited_;
    calls_ = other.calls_;
    other.handle_ = -1;
  }
  return *this;
}

ReadFile::~ReadFile() { closeHandle(handle_); }

// Each read names its offset, as pread does on Linux: a skip costs no call.
// A buffered read here can't ask for cached bytes only, so the length given
// is not used and no wait for the device is ever noted: the read-ahead keeps
// the count it started with.
int64_t ReadFile::read(void* buffer, size_t size) {
  if (calls_ != nullptr) {
    const int64_t got = calls_->read(handle_, buffer, size, position_);
    if (got < 0) return -1;
    position_ += static_cast<uint64_t>(got);
    return got;
  }
  const DWORD wanted = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(size);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position_ & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(position_ >> 32);
  DWORD got = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, wanted, &got, &at)) {
    // Reading at or past the end with an offset reports it as an error.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return -1;
  }
  position_ += got;
  return got;
}

bool ReadFile::skip(uint64_t count) {
  if (count > static_cast<uint64_t>(INT64_MAX) - position_) return false;
  position_ += count;
  return true;
}

}  // namespace orvelta
