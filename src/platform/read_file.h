#pragma once

#include <cstddef>
#include <cstdint>

namespace orvelta {

// The system calls behind a file's reads; a file may make its reads through
// others (tests: a device whose reads wait). Each answers as the system call
// does, errno included, and may be called from any thread.
class FileReadCalls {
 public:
  virtual ~FileReadCalls() = default;
  // As pread: `size` bytes at `at`; the count read, 0 at the end, -1 on error.
  virtual int64_t read(intptr_t handle, void* buffer, size_t size, uint64_t at) = 0;
  // As preadv2 with RWF_NOWAIT: what the page cache holds from `at` on, -1
  // with errno EAGAIN when not even the first page is there. Linux only.
  virtual int64_t readCached(intptr_t handle, void* buffer, size_t size, uint64_t at) = 0;
  // Whether the calling thread's reads went to the device since it last
  // asked: a read refused by readCached may yet find its bytes cached.
  // Linux only.
  virtual bool wentToDevice() = 0;
};

// A file opened read-only for probing a picture header, read from its
// start. Owns its handle.
class ReadFile {
 public:
  ReadFile() = default;
  explicit ReadFile(intptr_t handle) : handle_(handle) {}
  ReadFile(ReadFile&& other) noexcept
      : handle_(other.handle_),
        position_(other.position_),
        length_(other.length_),
        waited_(other.waited_),
        calls_(other.calls_) {
    other.handle_ = -1;
  }
  ReadFile& operator=(ReadFile&& other) noexcept;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile();

  bool isOpen() const { return handle_ >= 0; }

  // The system's handle (a descriptor on Linux, a HANDLE on Windows), for
  // handing the open file to another process; the file keeps owning it.
  intptr_t nativeHandle() const { return handle_; }

  // Reads up to `size` bytes; returns the count read (0 at the end), or -1 on
  // a read error. Retries interrupted reads.
  int64_t read(void* buffer, size_t size);

  // The file's length as looked up. From now on each read first takes what
  // the system has cached without waiting for the device, and notes when
  // some of it had to come from the device (the rest of it is then read as
  // usual, so a read returns the same bytes either way; a read the cache
  // refused whose bytes the device did not have to give is no wait). Where
  // the system can't tell, reads go on as before and never note a wait.
  void expectLength(uint64_t length) { length_ = length; }

  // Whether a read so far had to wait for the device.
  bool waitedForDevice() const { return waited_; }
  // Notes such a wait (also for a file the caller knows is not cached).
  void noteDeviceWait() { waited_ = true; }

  // From now on the reads go through `calls`, which outlive this file.
  void readThrough(FileReadCalls* calls) { calls_ = calls; }

  // Moves the read position `count` bytes forward; false on failure.
  bool skip(uint64_t count);

  // Moves the read position to `position` bytes from the start (backwards
  // too). Every read names its offset, so this costs no call on either
  // system.
  bool seek(uint64_t position) {
    if (position > static_cast<uint64_t>(INT64_MAX)) return false;
    position_ = position;
    return true;
  }

 private:
  intptr_t handle_ = -1;
  uint64_t position_ = 0;  // where the next read starts
  uint64_t length_ = UINT64_MAX;  // UINT64_MAX: not given, reads just read
  bool waited_ = false;
  FileReadCalls* calls_ = nullptr;  // nullptr: the system's own
};

}  // namespace orvelta
