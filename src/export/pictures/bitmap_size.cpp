#include "export/pictures/bitmap_size.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orvelta {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;
// File header, header size, then the core fields (width, height, planes:
// 16-bit each) or the info fields (width, height: 32-bit; planes: 16-bit).
constexpr size_t kCoreFieldsEnd = kFileHeaderSize + 4 + 6;
constexpr size_t kInfoFieldsEnd = kFileHeaderSize + 4 + 10;

// The core header and the info header with its known extensions (OS/2 short
// and full headers, the Adobe bit-field headers, versions 4 and 5).
bool isKnownHeaderSize(uint32_t size) {
  switch (size) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
      return true;
    default:
      return false;
  }
}

uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads until `size` bytes or the end; a read error counts as the end.
size_t readUpTo(ByteSource& bytes, uint8_t* buffer, size_t size) {
  size_t have = 0;
  while (have < size) {
    const int64_t got = bytes.read(buffer + have, size - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  return have;
}

[[noreturn]] void throwNotValid() { throw PictureError("Bitmap image is not valid"); }

// The size from the first `have` bytes of the data (all there are when
// fewer than the header fields).
[[gnu::always_inline]] inline TPictureSize bitmapSizeOf(const uint8_t* header, size_t have) {
  if (have == 0) return {};
  if (have < kFileHeaderSize) throw PictureError("Stream read error");
  if (header[0] != 'B' || header[1] != 'M') throwNotValid();
  if (have < kFileHeaderSize + 4) throwNotValid();
  const uint32_t headerSize = le32(header + 14);
  if (!isKnownHeaderSize(headerSize)) throwNotValid();

  int64_t width = 0;
  int64_t height = 0;
  uint32_t planes = 0;
  if (headerSize == kCoreHeaderSize) {
    if (have < kCoreFieldsEnd) throwNotValid();
    width = le16(header + 18);
    height = le16(header + 20);
    planes = le16(header + 22);
  } else {
    if (have < kInfoFieldsEnd) throwNotValid();
    width = static_cast<int32_t>(le32(header + 18));
    // Negative when the rows are stored top to bottom.
    const int64_t stored = static_cast<int32_t>(le32(header + 22));
    height = stored < 0 ? -stored : stored;
    planes = le16(header + 26);
  }
  if (planes != 1 || width <= 0 || height == 0 ||
      height > std::numeric_limits<int32_t>::max()) {
    throwNotValid();
  }
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace

TPictureSize ReadBitmapSize(ByteSource& bytes) {
  uint8_t header[kInfoFieldsEnd];
  return bitmapSizeOf(header, readUpTo(bytes, header, sizeof header));
}

TPictureSize ReadBitmapSize(ByteSource& bytes, const uint8_t* first, size_t firstSize) {
  if (firstSize >= kInfoFieldsEnd) return bitmapSizeOf(first, firstSize);
  uint8_t header[kInfoFieldsEnd];
  if (firstSize != 0) std::memcpy(header, first, firstSize);
  return bitmapSizeOf(header, firstSize + readUpTo(bytes, header + firstSize, sizeof header - firstSize));
}

}  // namespace orvelta
