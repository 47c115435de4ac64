/*
 * Reads a WebP's dimensions from fixed offsets in its first chunk, and throws PictureError when
 * the header is cut short or not recognised. Only an extended file goes on to a walk over its
 * chunks for Exif, and a walk that finds none ends quietly, leaving the size valid.
 */
#include "export/pictures/webp_size.h"

#include <cstring>

#include "export/pictures/exif_date.h"

namespace orvelta {
namespace {

constexpr int kChunksMax = 65536;
constexpr uint8_t kExifFlag = 0x08;

uint32_t le24(const uint8_t* p) { return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16; }

[[noreturn]] void fail(const char* what) { throw PictureError(std::string("WebP error: ") + what); }

void findExif(HeaderBytes& bytes, ExifWanted exif) {
  uint64_t at = 12;
  for (int n = 0; n < kChunksMax; ++n) {
    FieldCursor chunk(bytes, at, at + 8, true);
    const uint32_t type = chunk.fourCc();
    // Held in 64 bits, so that adding a length near 4 GB to `at` can't wrap round and send the
    // walk backwards.
    const uint64_t length = chunk.u32();
    if (!chunk.ok()) return;
    if (type == fourCcOf("EXIF")) {
      readExif(bytes, at + 8, exif);
      return;
    }
    // A chunk at 12 with length 10 puts the next at 30; with length 5 it would be 12 + 8 + 5 + 1 =
    // 26.
    at += 8 + length + (length & 1);  // chunks are padded to even lengths
  }
}

}  // namespace

TPictureSize ReadWebpSize(HeaderBytes& bytes, ExifWanted exif) {
  const uint8_t* p = bytes.view(0, 30);
  if (p == nullptr) {
    // The shortest frame header, VP8L's, ends at byte 25.
    p = bytes.view(0, 25);
    if (p == nullptr || std::memcmp(p + 12, "VP8L", 4) != 0) {
      fail(bytes.readFailed() ? "the file can't be read" : "the data end inside the header");
    }
  }
  if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WEBP", 4) != 0) fail("not a WebP file");
  uint32_t width = 0;
  uint32_t height = 0;
  if (std::memcmp(p + 12, "VP8X", 4) == 0) {
    // The canvas is stored less one: bytes 7F 07 00 give 1919, so a width of 1920.
    width = le24(p + 24) + 1;
    height = le24(p + 27) + 1;
    if (exif && (p[20] & kExifFlag) != 0) findExif(bytes, exif);
  } else if (std::memcmp(p + 12, "VP8 ", 4) == 0) {
    // A key frame's tag (bit 0 clear), then its start code.
    if ((p[20] & 1) != 0 || p[23] != 0x9D || p[24] != 0x01 || p[25] != 0x2A) fail("no VP8 key frame");
    // The low 14 bits are the size; the top two are a scaling hint and are masked off.
    width = (p[26] | p[27] << 8) & 0x3FFF;
    height = (p[28] | p[29] << 8) & 0x3FFF;
  } else if (std::memcmp(p + 12, "VP8L", 4) == 0) {
    if (p[20] != 0x2F) fail("no VP8L signature");
    const uint32_t bits = p[21] | p[22] << 8 | static_cast<uint32_t>(p[23]) << 16 |
                          static_cast<uint32_t>(p[24]) << 24;
    // Two 14-bit fields packed from the lowest bit, each stored less one.
    width = (bits & 0x3FFF) + 1;
    height = ((bits >> 14) & 0x3FFF) + 1;
  } else {
    fail("the first chunk is not VP8X, VP8 or VP8L");
  }
  // Only a VP8 frame can get here with a 0, as the other two forms add one.
  if (width == 0 || height == 0) fail("width or height is 0");
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace orvelta
