#pragma once

#include <cstddef>
#include <cstdint>

#include "export/pictures/byte_source.h"

namespace orvelta::fuzzing {

// Hands out at most `chunk` bytes per read, the way a slow file or a pipe
// might, so that every block boundary of a probe meets the input somewhere.
class ChunkedByteSource final : public ByteSource {
 public:
  ChunkedByteSource(ByteSource& inner, size_t chunk) : inner_(inner), chunk_(chunk) {}

  int64_t read(void* buffer, size_t size) noexcept override {
    return inner_.read(buffer, size < chunk_ ? size : chunk_);
  }
  bool skip(uint64_t count) noexcept override { return inner_.skip(count); }
  bool seek(uint64_t position) noexcept override { return inner_.seek(position); }

 private:
  ByteSource& inner_;
  size_t chunk_;
};

}  // namespace orvelta::fuzzing
