// Runs the JPEG header probe on arbitrary data. Beyond crashes, leaks and
// hangs it traps when a result breaks the probe's contract or when reading
// in small chunks, or starting on a first block read already (as the probe
// of every format does), changes the outcome.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chunked_byte_source.h"
#include "export/pictures/byte_source.h"
#include "export/pictures/jpeg_size.h"

namespace {

// With `first` set, `firstSize` bytes of the data were read from `bytes`
// already.
std::string outcome(orvelta::ByteSource& bytes, bool empty, const uint8_t* first = nullptr, size_t firstSize = 0) {
  try {
    const orvelta::TPictureSize size =
        first != nullptr ? orvelta::ReadJpegSize(bytes, first, firstSize, nullptr) : orvelta::ReadJpegSize(bytes);
    const bool zero = size.Width == 0 && size.Height == 0;
    // A frame header holds 16-bit sizes, and libjpeg refuses 0.
    const bool framed = size.Width >= 1 && size.Width <= 65535 && size.Height >= 1 && size.Height <= 65535;
    if (empty ? !zero : !framed) __builtin_trap();
    return std::to_string(size.Width) + "x" + std::to_string(size.Height);
  } catch (const orvelta::PictureError& error) {
    const std::string message = error.what();
    if (empty || message.rfind("JPEG error #", 0) != 0) __builtin_trap();
    return message;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvelta::MemoryByteSource whole(data, size);
  const std::string expected = outcome(whole, size == 0);
  orvelta::MemoryByteSource memory(data, size);
  orvelta::fuzzing::ChunkedByteSource chunked(memory, 1 + size % 13);
  if (outcome(chunked, size == 0) != expected) __builtin_trap();
  const size_t firstSize = size < 4096 ? size : 4096;
  orvelta::MemoryByteSource rest(data + firstSize, size - firstSize);
  if (outcome(rest, size == 0, data, firstSize) != expected) __builtin_trap();
  return 0;
}
