#include "export/pictures/png_size.h"

#include <cstring>
#include <string>
#include <string_view>

#include "export/pictures/exif_date.h"
#include "export/pictures/unpack.h"

namespace orvelta {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The budget of bytes read bounds the walk too; this bounds the chunks a
// file of many tiny chunks could make it pass.
constexpr int kChunksMax = 65536;

// Older tools keep the Exif block as text, in a tEXt, zTXt or iTXt chunk
// under one of these keywords.
constexpr std::string_view kProfileKeys[] = {"Raw profile type exif", "Raw profile type APP1"};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes such a text holds: after a newline, the profile's name and a
// newline comes the count of bytes in decimal (after spaces), a newline,
// then the bytes in hex digits broken into lines. Cut short where the
// digits end; empty when the text is not of that form.
std::string profileBytes(std::string_view text) {
  size_t at = text.find('\n', text.empty() || text[0] != '\n' ? 0 : 1);
  if (at == std::string_view::npos) return {};
  ++at;
  while (at < text.size() && text[at] == ' ') ++at;
  uint64_t count = 0;
  int digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 10; ++at, ++digits) {
    count = count * 10 + static_cast<uint64_t>(text[at] - '0');
  }
  if (digits == 0) return {};
  std::string out;
  out.reserve(count < text.size() / 2 ? count : text.size() / 2);
  int high = -1;
  for (; at < text.size() && out.size() < count; ++at) {
    const int value = hexValue(text[at]);
    if (value < 0) {
      if (text[at] == '\n' || text[at] == ' ' || text[at] == '\r') continue;
      break;
    }
    if (high < 0) {
      high = value;
    } else {
      out += static_cast<char>(high << 4 | value);
      high = -1;
    }
  }
  return out;
}

// Up to `size` bytes at `at` (fewer where the data end).
size_t readUpTo(HeaderBytes& bytes, uint64_t at, uint8_t* out, size_t size) {
  size_t have = 0;
  while (have < size) {
    const int64_t got = bytes.readSome(at + have, out + have, size - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  return have;
}

// The text of the text chunk of `type` between `begin` and `end`, unpacked,
// when its keyword is one of kProfileKeys; else empty.
std::string profileText(HeaderBytes& bytes, uint32_t type, uint64_t begin, uint64_t end) {
  // The keyword (at most 79 bytes) and iTXt's language tag and translated
  // keyword come before the text.
  uint8_t head[256];
  const size_t have = readUpTo(bytes, begin, head, end - begin < sizeof head ? end - begin : sizeof head);
  const auto* nul = static_cast<const uint8_t*>(std::memchr(head, 0, have));
  if (nul == nullptr) return {};
  const std::string_view key(reinterpret_cast<const char*>(head), static_cast<size_t>(nul - head));
  if (key != kProfileKeys[0] && key != kProfileKeys[1]) return {};
  size_t text = key.size() + 1;
  Packing packing = Packing::stored;
  if (type == fourCcOf("zTXt")) {
    if (text >= have || head[text] != 0) return {};  // method 0: zlib
    packing = Packing::zlib;
    text += 1;
  } else if (type == fourCcOf("iTXt")) {
    if (text + 2 > have || head[text + 1] != 0) return {};
    if (head[text] != 0) packing = Packing::zlib;
    text += 2;
    for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
      const auto* nulAt = static_cast<const uint8_t*>(std::memchr(head + text, 0, have - text));
      if (nulAt == nullptr) return {};
      text = static_cast<size_t>(nulAt - head) + 1;
    }
  }
  return unpackRange(bytes, begin + text, end, packing);
}

void findExif(HeaderBytes& bytes, ExifWanted exif) {
  uint64_t at = 8;
  for (int n = 0; n < kChunksMax; ++n) {
    FieldCursor chunk(bytes, at, at + 8);
    const uint64_t length = chunk.u32();
    const uint32_t type = chunk.fourCc();
    if (!chunk.ok() || type == fourCcOf("IEND")) return;
    if (type == fourCcOf("eXIf")) {
      readExif(bytes, at + 8, exif);
      return;
    }
    if ((type == fourCcOf("tEXt") || type == fourCcOf("zTXt") || type == fourCcOf("iTXt")) &&
        length > kProfileKeys[0].size()) {
      const std::string block = profileBytes(profileText(bytes, type, at + 8, at + 8 + length));
      if (!block.empty()) {
        if (readExif(reinterpret_cast<const uint8_t*>(block.data()), block.size(), exif)) return;
      }
    }
    at += 12 + length;  // length, type, data, CRC
  }
}

}  // namespace

TPictureSize ReadPngSize(HeaderBytes& bytes, ExifWanted exif) {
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
  if (exif) findExif(bytes, exif);
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace orvelta
