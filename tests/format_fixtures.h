#pragma once

// Pictures of the formats besides JPEG and BMP, written field by field at
// test time: just the boxes, chunks and IFDs the header readers look at.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvelta::testing {

inline void putBe(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}
inline void putLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}
inline std::string be(uint64_t value, int bytes) {
  std::string out;
  putBe(out, value, bytes);
  return out;
}
inline std::string le(uint64_t value, int bytes) {
  std::string out;
  putLe(out, value, bytes);
  return out;
}

// An ISO media box, and one with version and flags.
inline std::string box(std::string_view type, std::string_view content) {
  return be(8 + content.size(), 4) + std::string(type) + std::string(content);
}
inline std::string fullBox(std::string_view type, int version, uint32_t flags, std::string_view content) {
  return box(type, be(version, 1) + be(flags, 3) + std::string(content));
}

// A PNG chunk (its CRC is not checked by the reader: zeros).
inline std::string pngChunk(std::string_view type, std::string_view data) {
  return be(data.size(), 4) + std::string(type) + std::string(data) + std::string(4, '\0');
}
inline std::string pngSignature() { return std::string("\x89PNG\r\n\x1A\n", 8); }
inline std::string pngIhdr(uint32_t width, uint32_t height) {
  return pngChunk("IHDR", be(width, 4) + be(height, 4) + std::string("\x08\x02\0\0\0", 5));
}

// A RIFF chunk, padded to an even length.
inline std::string riffChunk(std::string_view type, std::string_view data) {
  std::string out = std::string(type) + le(data.size(), 4) + std::string(data);
  if (data.size() % 2 != 0) out += '\0';
  return out;
}
inline std::string webp(std::string_view chunks) {
  return "RIFF" + le(4 + chunks.size(), 4) + "WEBP" + std::string(chunks);
}
inline std::string webpVp8x(uint32_t width, uint32_t height, uint8_t flags) {
  return riffChunk("VP8X", std::string(1, static_cast<char>(flags)) + std::string(3, '\0') + le(width - 1, 3) +
                               le(height - 1, 3));
}
inline std::string webpVp8(uint32_t width, uint32_t height) {
  return riffChunk("VP8 ", std::string("\x10\x02\x00\x9D\x01\x2A", 6) + le(width, 2) + le(height, 2) +
                               std::string(8, '\0'));
}
inline std::string webpVp8l(uint32_t width, uint32_t height) {
  const uint32_t bits = (width - 1) | (height - 1) << 14;
  return riffChunk("VP8L", "\x2F" + le(bits, 4) + std::string(6, '\0'));
}

// One IFD entry of a classic TIFF: tag, type, count and the 4-byte field.
struct IfdEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // the value (SHORT and LONG) or the offset of the values
};

// A classic TIFF in the byte order `little`: the IFDs `ifds`, the first at
// offset 8, each after the one before, chained in order when `chained`, and
// `tail` appended after the last (for values that need an offset: their
// offset is the returned size of the IFDs part, see tiffIfdsSize).
inline size_t tiffIfdsSize(const std::vector<std::vector<IfdEntry>>& ifds) {
  size_t size = 8;
  for (const auto& ifd : ifds) size += 2 + 12 * ifd.size() + 4;
  return size;
}
inline std::string tiff(bool little, const std::vector<std::vector<IfdEntry>>& ifds, std::string_view tail = {},
                        bool chained = true) {
  auto put = [little](std::string& out, uint64_t value, int bytes) {
    little ? putLe(out, value, bytes) : putBe(out, value, bytes);
  };
  std::string out = little ? "II" : "MM";
  put(out, 42, 2);
  put(out, 8, 4);
  size_t at = 8;
  for (size_t n = 0; n < ifds.size(); ++n) {
    const auto& ifd = ifds[n];
    put(out, ifd.size(), 2);
    for (const IfdEntry& e : ifd) {
      put(out, e.tag, 2);
      put(out, e.type, 2);
      put(out, e.count, 4);
      if (e.type == 3 && e.count == 1) {
        put(out, e.value, 2);
        put(out, 0, 2);
      } else {
        put(out, e.value, 4);
      }
    }
    at += 2 + 12 * ifd.size() + 4;
    put(out, chained && n + 1 < ifds.size() ? at : 0, 4);
  }
  return out + std::string(tail);
}

// An Exif block (a TIFF structure) whose Exif IFD holds DateTimeOriginal
// `date` ("YYYY:MM:DD HH:MM:SS").
inline std::string exifTiff(std::string_view date, bool little = false) {
  const std::vector<std::vector<IfdEntry>> shape = {{{0x8769, 4, 1, 0}}, {{0x9003, 2, 20, 0}}};
  const uint32_t exifIfd = 8 + 2 + 12 + 4;
  const uint32_t text = static_cast<uint32_t>(tiffIfdsSize(shape));
  return tiff(little, {{{0x8769, 4, 1, exifIfd}}, {{0x9003, 2, 20, text}}}, std::string(date) + '\0', false);
}

}  // namespace orvelta::testing
