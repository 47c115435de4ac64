// Runs the bitmap header probe on arbitrary data. Beyond crashes it traps
// when a result breaks the probe's contract, when it reads past the first
// 28 bytes, or when reading in small chunks changes the outcome.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chunked_byte_source.h"
#include "export/pictures/bitmap_size.h"
#include "export/pictures/byte_source.h"

namespace {

// Counts what the probe takes from its source.
class CountingByteSource final : public orvelta::ByteSource {
 public:
  explicit CountingByteSource(orvelta::ByteSource& inner) : inner_(inner) {}
  int64_t read(void* buffer, size_t size) noexcept override {
    const int64_t got = inner_.read(buffer, size);
    if (got > 0) bytesRead += static_cast<uint64_t>(got);
    return got;
  }
  bool skip(uint64_t count) noexcept override { return inner_.skip(count); }
  uint64_t bytesRead = 0;

 private:
  orvelta::ByteSource& inner_;
};

std::string outcome(orvelta::ByteSource& source, size_t size) {
  CountingByteSource bytes(source);
  std::string result;
  try {
    const orvelta::TPictureSize picture = orvelta::ReadBitmapSize(bytes);
    const bool valid = size == 0 ? picture.Width == 0 && picture.Height == 0
                                 : picture.Width > 0 && picture.Height > 0;
    if (!valid) __builtin_trap();
    result = std::to_string(picture.Width) + "x" + std::to_string(picture.Height);
  } catch (const orvelta::PictureError& error) {
    result = error.what();
    const bool known = (result == "Stream read error" && size >= 1 && size <= 13) ||
                       (result == "Bitmap image is not valid" && size >= 14);
    if (!known) __builtin_trap();
  }
  if (bytes.bytesRead > 28) __builtin_trap();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvelta::MemoryByteSource whole(data, size);
  const std::string expected = outcome(whole, size);
  orvelta::MemoryByteSource memory(data, size);
  orvelta::fuzzing::ChunkedByteSource chunked(memory, 1 + size % 5);
  if (outcome(chunked, size) != expected) __builtin_trap();
  return 0;
}
