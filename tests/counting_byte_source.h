#pragma once

#include <cstdint>

#include "export/byte_source.h"

namespace orvelta::testing {

// Passes reads and skips on to another source and counts the bytes each
// delivered, so a test can tell what a probe really read.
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

  uint64_t bytesRead = 0;
  uint64_t bytesSkipped = 0;

 private:
  ByteSource& inner_;
};

}  // namespace orvelta::testing
