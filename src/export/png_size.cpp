#include "export/png_size.h"

#include <cstring>

#include "export/exif_date.h"

namespace orvelta {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The budget of bytes read bounds the walk too; this bounds the chunks a
// file of many tiny chunks could make it pass.
constexpr int kChunksMax = 65536;

void findExif(HeaderBytes& bytes, std::optional<TFileTime>& captured) {
  uint64_t at = 8;
  for (int n = 0; n < kChunksMax; ++n) {
    FieldCursor chunk(bytes, at, at + 8);
    const uint64_t length = chunk.u32();
    const uint32_t type = chunk.fourCc();
    if (!chunk.ok() || type == fourCcOf("IEND")) return;
    if (type == fourCcOf("eXIf")) {
      captured = readExifCaptureDate(bytes, at + 8);
      return;
    }
    at += 12 + length;  // length, type, data, CRC
  }
}

}  // namespace

TPictureSize ReadPngSize(HeaderBytes& bytes, std::optional<TFileTime>* captured) {
  const uint8_t* p = bytes.view(0, 40);
  if (p == nullptr) p = bytes.view(0, 24);
  if (p == nullptr) {
    throw PictureError(bytes.readFailed() ? "PNG error: the file can't be read"
                                          : "PNG error: the data end inside the header");
  }
  if (std::memcmp(p, kSignature, sizeof kSignature) != 0) throw PictureError("PNG error: not a PNG file");
  // Phone screenshots put a CgBI chunk of 4 bytes before IHDR.
  const uint64_t ihdr = std::memcmp(p + 12, "CgBI", 4) == 0 ? 24 : 8;
  if (ihdr != 8 && bytes.view(0, 40) == nullptr) throw PictureError("PNG error: the data end inside the header");
  p = bytes.view(0, ihdr + 16);
  if (std::memcmp(p + ihdr + 4, "IHDR", 4) != 0) throw PictureError("PNG error: the first chunk is not IHDR");
  FieldCursor fields(bytes, ihdr + 8, ihdr + 16);
  const uint32_t width = fields.u32();
  const uint32_t height = fields.u32();
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    throw PictureError("PNG error: width or height out of range");
  }
  if (captured != nullptr) findExif(bytes, *captured);
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace orvelta
