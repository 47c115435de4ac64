#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/read_file.h"

namespace orvelta {

// The bytes of one picture file as the header probes read them: forward
// reads and forward skips, so a probe never needs the whole file, and for
// the containers whose offsets point backwards (TIFF, HEIF) a move to a
// position. No call may throw: the JPEG probe calls them from inside libjpeg.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to `size` bytes; returns the count read, 0 at the end of the
  // data, -1 on a read error.
  virtual int64_t read(void* buffer, size_t size) noexcept = 0;

  // Moves `count` bytes forward without reading them; moving past the end is
  // allowed and leaves the source at its end. False on failure.
  virtual bool skip(uint64_t count) noexcept = 0;

  // Moves to `position` bytes from the start, backwards too; past the end is
  // allowed. False on failure or where the source can only go forward.
  virtual bool seek(uint64_t position) noexcept {
    (void)position;
    return false;
  }
};

// Reads a file opened for probing. Skipping seeks, so a segment that the
// header reader passes over is never read from the disk.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(ReadFile& file) : file_(file) {}
  int64_t read(void* buffer, size_t size) noexcept override { return file_.read(buffer, size); }
  bool skip(uint64_t count) noexcept override { return file_.skip(count); }
  bool seek(uint64_t position) noexcept override { return file_.seek(position); }

 private:
  ReadFile& file_;
};

// Reads bytes held in memory (tests and fuzz targets). The bytes must
// outlive the source.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  MemoryByteSource(const uint8_t* data, size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  int64_t read(void* buffer, size_t size) noexcept override {
    const size_t count = size < bytes_.size() - position_ ? size : bytes_.size() - position_;
    if (count != 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int64_t>(count);
  }

  bool skip(uint64_t count) noexcept override {
    const size_t left = bytes_.size() - position_;
    position_ += count < left ? static_cast<size_t>(count) : left;
    return true;
  }

  bool seek(uint64_t position) noexcept override {
    position_ = position < bytes_.size() ? static_cast<size_t>(position) : bytes_.size();
    return true;
  }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

// Passes reads and skips on to another source and counts the bytes each
// delivered: what a probe really read, for tests and benchmarks.
class CountingByteSource final : public ByteSource {
 public:
  explicit CountingByteSource(ByteSource& inner) : inner_(inner) {}

  int64_t read(void* buffer, size_t size) noexcept override {
    const int64_t got = inner_.read(buffer, size);
    if (got > 0) bytesRead += static_cast<uint64_t>(got);
    return got;
  }

  bool skip(uint64_t count) noexcept override {
    bytesSkipped += count;
    return inner_.skip(count);
  }

  bool seek(uint64_t position) noexcept override {
    ++seeks;
    return inner_.seek(position);
  }

  uint64_t bytesRead = 0;
  uint64_t bytesSkipped = 0;
  uint64_t seeks = 0;

 private:
  ByteSource& inner_;
};

}  // namespace orvelta
