#include "export/pictures/jxl_size.h"

#include <cstring>

#include "export/pictures/exif_date.h"
#include "export/pictures/unpack.h"

namespace orvelta {
namespace {

constexpr int kBoxesMax = 1024;
constexpr uint8_t kContainer[12] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

[[noreturn]] void fail(const char* what) { throw PictureError(std::string("JPEG XL error: ") + what); }

// The codestream's fields are packed least significant bit first.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (position_ >= size_ * 8) {
        ok_ = false;
        return 0;
      }
      value |= static_cast<uint32_t>((data_[position_ / 8] >> (position_ % 8)) & 1) << i;
      ++position_;
    }
    return value;
  }
  // A size field: a 2-bit selector of 9, 13, 18 or 30 bits, plus one.
  uint32_t size() {
    static const int kWidths[4] = {9, 13, 18, 30};
    return bits(kWidths[bits(2)]) + 1;
  }
  bool ok() const { return ok_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool ok_ = true;
};

// The size header after the codestream's FF 0A, in `header` (up to 16 bytes).
TPictureSize sizeHeader(const uint8_t* header, size_t size) {
  BitReader in(header, size);
  const bool small = in.bits(1) != 0;
  const uint64_t height = small ? (in.bits(5) + 1) * 8 : in.size();
  const uint32_t ratio = in.bits(3);
  uint64_t width = 0;
  // The fixed aspect ratios a width may be given by.
  static const uint32_t kRatios[8][2] = {{0, 0}, {1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}};
  if (ratio == 0) {
    width = small ? (in.bits(5) + 1) * 8 : in.size();
  } else {
    width = height * kRatios[ratio][0] / kRatios[ratio][1];
  }
  if (!in.ok()) fail("the data end inside the size header");
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) fail("width or height out of range");
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

TPictureSize codestreamAt(HeaderBytes& bytes, uint64_t at, uint64_t end) {
  // The signature and the size header take at most 11 bytes; a tiny file
  // may end sooner.
  uint8_t header[11];
  size_t have = 0;
  const size_t room = end - at < sizeof header ? static_cast<size_t>(end - at) : sizeof header;
  while (have < room) {
    const int64_t got = bytes.readSome(at + have, header + have, room - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  if (have < 2) fail(bytes.readFailed() ? "the file can't be read" : "the data end inside the header");
  if (header[0] != 0xFF || header[1] != 0x0A) fail("no codestream signature");
  return sizeHeader(header + 2, have - 2);
}

// An Exif box's content held in memory: the offset of the TIFF header
// after its 4 bytes, then the block.
void readExifBox(const std::string& content, ExifWanted exif) {
  if (content.size() < 4) return;
  const auto* p = reinterpret_cast<const uint8_t*>(content.data());
  const uint64_t headerOffset = uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
  if (headerOffset > content.size() - 4) return;
  readExif(p + 4 + headerOffset, content.size() - 4 - static_cast<size_t>(headerOffset), exif);
}

}  // namespace

TPictureSize ReadJxlSize(HeaderBytes& bytes, ExifWanted exif) {
  const uint8_t* start = bytes.view(0, 2);
  if (start == nullptr) fail(bytes.readFailed() ? "the file can't be read" : "the data end inside the header");
  if (start[0] == 0xFF && start[1] == 0x0A) return codestreamAt(bytes, 0, UINT64_MAX);
  const uint8_t* signature = bytes.view(0, sizeof kContainer);
  if (signature == nullptr || std::memcmp(signature, kContainer, sizeof kContainer) != 0) {
    fail("not a JPEG XL file");
  }
  std::optional<TPictureSize> size;
  bool exifSeen = false;
  uint64_t at = sizeof kContainer;
  for (int n = 0; n < kBoxesMax; ++n) {
    FieldCursor box(bytes, at, UINT64_MAX);
    uint64_t length = box.u32();
    const uint32_t type = box.fourCc();
    if (length == 1) length = box.u64();
    if (!box.ok()) break;
    const uint64_t begin = box.position();
    const uint64_t end = length == 0 ? UINT64_MAX : at + length;
    if (length != 0 && (length < begin - at || end < at)) break;
    if (!size && type == fourCcOf("jxlc")) {
      size = codestreamAt(bytes, begin, end);
    } else if (!size && type == fourCcOf("jxlp")) {
      size = codestreamAt(bytes, begin + 4, end);  // after the part's index
    } else if (type == fourCcOf("Exif") && exif && !exifSeen) {
      exifSeen = true;
      FieldCursor field(bytes, begin, end);
      const uint32_t headerOffset = field.u32();
      if (field.ok()) readExif(bytes, begin + 4 + headerOffset, exif);
    } else if (type == fourCcOf("brob") && exif && !exifSeen) {
      // A box compressed with Brotli (as a recompressed JPEG keeps its
      // Exif): the inner box's type, then the compressed content.
      FieldCursor inner(bytes, begin, end);
      if (inner.fourCc() == fourCcOf("Exif") && inner.ok()) {
        exifSeen = true;
        readExifBox(unpackRange(bytes, begin + 4, end, Packing::brotli), exif);
      }
    }
    if (size && (!exif || exifSeen)) break;
    if (length == 0) break;
    at = end;
  }
  if (!size) fail(bytes.readFailed() ? "the file can't be read" : "no codestream box");
  return *size;
}

}  // namespace orvelta
