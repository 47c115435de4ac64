#include "platform/read_file.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/worker_threads.h"

namespace orvelta {

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    position_ = other.position_;
    length_ = other.length_;
    waited_ = other.waited_;
    calls_ = other.calls_;
    other.handle_ = -1;
  }
  return *this;
}

ReadFile::~ReadFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace {

// Cleared once the system refuses a read that may not wait (a kernel or file
// system without it): every later read is a plain one.
std::atomic<bool> cachedReads{true};

ssize_t plainRead(FileReadCalls* calls, int fd, void* buffer, size_t size, uint64_t at) {
  if (calls != nullptr) return static_cast<ssize_t>(calls->read(fd, buffer, size, at));
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(at));
    if (got >= 0 || errno != EINTR) return got;
  }
}

// What the page cache holds from `at` on, up to `size` bytes, without
// waiting for the device: -1 with EAGAIN when not even the first page is
// there.
ssize_t cachedRead(FileReadCalls* calls, int fd, void* buffer, size_t size, uint64_t at) {
  if (calls != nullptr) return static_cast<ssize_t>(calls->readCached(fd, buffer, size, at));
  iovec part{buffer, size};
  for (;;) {
    const ssize_t got = ::preadv2(fd, &part, 1, static_cast<off_t>(at), RWF_NOWAIT);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Whether the system counts each thread's device reads (its I/O accounting,
// which /proc shows): asked once.
bool deviceReadsCounted() {
  static const bool counted = ::access("/proc/thread-self/io", R_OK) == 0;
  return counted;
}

// Whether the calling thread's reads went to the device since it last
// asked. A read refused as uncached (EAGAIN) may yet find its bytes in the
// page cache: the refusal also comes for a page that was only locked for a
// moment, and on a warm tree such refusals made a run take itself for cold.
// A read that does go to the device is counted while the refused read
// starts it, so the count is compared with the thread's last one.
bool wentToDevice(FileReadCalls* calls) {
  if (calls != nullptr) return calls->wentToDevice();
  if (!deviceReadsCounted()) return true;  // no telling: a refusal is a wait
  thread_local uint64_t seen = 0;
  const uint64_t now = threadDeviceReads();
  const bool went = now != seen;
  seen = now;
  return went;
}

}  // namespace

// The read position is kept here and every read says where it starts: a
// skip then costs no system call, which a probe makes for every Exif block.
// With the length given, a read that finds its bytes cached costs the same
// one call; one that doesn't costs a second, which waits for the device.
int64_t ReadFile::read(void* buffer, size_t size) {
  const int fd = static_cast<int>(handle_);
  ssize_t got = -1;
  // Calls of the caller's own answer for themselves whether they wait.
  if (length_ != UINT64_MAX && size > 0 && (calls_ != nullptr || cachedReads.load(std::memory_order_relaxed))) {
    got = cachedRead(calls_, fd, buffer, size, position_);
    if (got < 0) {
      const bool refused = errno == EAGAIN;
      if (!refused && calls_ == nullptr && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
        cachedReads.store(false, std::memory_order_relaxed);
      }
      // Also for any other error: the plain read gives it as before.
      got = plainRead(calls_, fd, buffer, size, position_);
      if (refused && wentToDevice(calls_)) waited_ = true;
    } else if (static_cast<size_t>(got) < size && position_ + static_cast<uint64_t>(got) < length_) {
      // Cached only in part: the rest, from the device if it isn't cached
      // after all.
      const ssize_t rest = plainRead(calls_, fd, static_cast<char*>(buffer) + got, size - static_cast<size_t>(got),
                                     position_ + static_cast<uint64_t>(got));
      if (rest > 0) got += rest;
      if (wentToDevice(calls_)) waited_ = true;
    }
  } else {
    got = plainRead(calls_, fd, buffer, size, position_);
  }
  if (got < 0) return -1;
  position_ += static_cast<uint64_t>(got);
  return got;
}

bool ReadFile::skip(uint64_t count) {
  if (count > static_cast<uint64_t>(INT64_MAX) - position_) return false;
  position_ += count;
  return true;
}

}  // namespace orvelta
