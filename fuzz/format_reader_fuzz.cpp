// Runs one header reader (chosen when the target is built: ORVELTA_READER)
// on arbitrary data, asking for the capture date too. Beyond crashes it
// traps when a result breaks the reader's contract (a size of 0 or less, an
// impossible date, an error that is not a PictureError naming the format),
// when it reads more than its budget, when its work (the fields it looks
// up) runs ahead of the bytes it read, or when reading in small chunks
// changes the outcome.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "chunked_byte_source.h"
#include "export/pictures/byte_source.h"
#include "export/pictures/exif_date.h"
#include "export/pictures/gif_size.h"
#include "export/pictures/header_bytes.h"
#include "export/pictures/heif_size.h"
#include "export/pictures/jxl_size.h"
#include "export/pictures/png_size.h"
#include "export/pictures/tiff_size.h"
#include "export/pictures/webp_size.h"

namespace {

using namespace orvelta;

TPictureSize readSize(HeaderBytes& bytes, std::optional<TFileTime>* captured, const char*& prefix) {
#if ORVELTA_READER == 1
  prefix = "PNG error: ";
  return ReadPngSize(bytes, captured);
#elif ORVELTA_READER == 2
  prefix = "GIF error: ";
  (void)captured;
  return ReadGifSize(bytes);
#elif ORVELTA_READER == 3
  prefix = "WebP error: ";
  return ReadWebpSize(bytes, captured);
#elif ORVELTA_READER == 4
  prefix = "TIFF error: ";
  return ReadTiffSize(bytes, captured);
#elif ORVELTA_READER == 5
  prefix = "HEIF error: ";
  return ReadHeifSize(bytes, captured);
#elif ORVELTA_READER == 6
  prefix = "JPEG XL error: ";
  return ReadJxlSize(bytes, captured);
#else
  // The Exif reader alone: never an error.
  prefix = "";
  *captured = readExifCaptureDate(bytes, 0);
  return {1, 1};
#endif
}

std::string outcome(ByteSource& source) {
  CountingByteSource counted(source);
  HeaderBytes bytes(counted);
  std::optional<TFileTime> captured;
  const char* prefix = "";
  std::string result;
  try {
    const TPictureSize size = readSize(bytes, &captured, prefix);
    if (size.Width <= 0 || size.Height <= 0) __builtin_trap();
    result = std::to_string(size.Width) + "x" + std::to_string(size.Height);
  } catch (const PictureError& error) {
    result = error.what();
    if (*prefix == '\0' || result.rfind(prefix, 0) != 0) __builtin_trap();
  }
  if (captured) {
    const TFileTime& t = *captured;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59) {
      __builtin_trap();
    }
    result += " taken";
  }
  if (counted.bytesRead > kHeaderReadBudget) __builtin_trap();
  // Fields are a byte or more but for a few empty ones, and no IFD or box
  // is read more than a few times: a count believed beyond its bytes looks
  // up far more fields than that.
  if (bytes.lookups() > 2 * bytes.bytesRead() + 4096) __builtin_trap();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryByteSource whole(data, size);
  const std::string once = outcome(whole);
  MemoryByteSource inner(data, size);
  orvelta::fuzzing::ChunkedByteSource chunked(inner, 1 + size % 7);
  if (outcome(chunked) != once) __builtin_trap();
  return 0;
}
