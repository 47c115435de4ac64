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

// A PNG text chunk of `type` with keyword `key`, `text` as the chunk holds
// it (already compressed for zTXt and for an iTXt with `compressed` set):
// zTXt gives method 0, iTXt a language tag "en" and a translated keyword.
inline std::string pngTextChunk(std::string_view type, std::string_view key, std::string_view text,
                                bool compressed = false) {
  std::string data = std::string(key) + '\0';
  if (type == "zTXt") data += '\0';
  if (type == "iTXt") {
    data += std::string(1, compressed ? '\1' : '\0') + '\0';  // the flag, method 0
    data += std::string("en") + '\0' + "Exif-Profil" + '\0';
  }
  return pngChunk(type, data + std::string(text));
}

// The text older tools keep a profile in: a newline, the profile's name, a
// newline, its length right-aligned in 8 columns, a newline, then the bytes
// in lower-case hex digits, 72 a line.
inline std::string rawProfileText(std::string_view name, std::string_view bytes) {
  std::string length = std::to_string(bytes.size());
  std::string out = "\n" + std::string(name) + "\n" + std::string(8 - length.size(), ' ') + length + "\n";
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += kDigits[static_cast<uint8_t>(bytes[i]) >> 4];
    out += kDigits[static_cast<uint8_t>(bytes[i]) & 15];
    if (i % 36 == 35 || i + 1 == bytes.size()) out += '\n';
  }
  return out;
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
// A VP8 key frame; each dimension's top 2 bits are its upscaling code.
inline std::string webpVp8(uint32_t width, uint32_t height, uint32_t widthScale = 0, uint32_t heightScale = 0) {
  return riffChunk("VP8 ", std::string("\x10\x02\x00\x9D\x01\x2A", 6) + le(width | widthScale << 14, 2) +
                               le(height | heightScale << 14, 2) + std::string(8, '\0'));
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

// A HEIF in the compact form: ftyp, then a mini box of 16 bits of flags (all
// clear), the large-dimensions flag, and the width and height less one in 7
// bits each, or 15 when either side passes 128.
inline std::string heifMini(uint32_t width, uint32_t height) {
  const bool large = width > 128 || height > 128;
  const int size = large ? 15 : 7;
  const uint64_t fields = ((large ? uint64_t{1} : 0) << size | (width - 1)) << size | (height - 1);
  const uint64_t bits = fields << (48 - 16 - 1 - 2 * size);
  return box("ftyp", std::string("mif3") + be(0, 4) + "mif3") + box("mini", be(bits, 6) + std::string(10, '\0'));
}

// An Exif block (a TIFF structure) whose Exif IFD holds DateTimeOriginal
// `date` ("YYYY:MM:DD HH:MM:SS").
inline std::string exifTiff(std::string_view date, bool little = false) {
  const std::vector<std::vector<IfdEntry>> shape = {{{0x8769, 4, 1, 0}}, {{0x9003, 2, 20, 0}}};
  const uint32_t exifIfd = 8 + 2 + 12 + 4;
  const uint32_t text = static_cast<uint32_t>(tiffIfdsSize(shape));
  return tiff(little, {{{0x8769, 4, 1, exifIfd}}, {{0x9003, 2, 20, text}}}, std::string(date) + '\0', false);
}

// One field of an Exif block written by exifBlock: its values as numbers
// (BYTE, SHORT, LONG; a RATIONAL as numerator and denominator) or as the
// bytes of `text`, and `count` as many as given unless set.
struct ExifField {
  uint16_t tag;
  uint16_t type;
  std::vector<uint32_t> numbers = {};
  std::string text = {};
  uint32_t count = 0;
};

// An Exif block in the byte order `little`: IFD0 holding `ifd0`, and the
// pointers to an Exif IFD holding `exif` and a GPS IFD holding `gps` where
// those are not empty; values of more than 4 bytes after the IFDs, in the
// order given.
inline std::string exifBlock(bool little, std::vector<ExifField> ifd0, const std::vector<ExifField>& exif = {},
                             const std::vector<ExifField>& gps = {}) {
  const auto ifdSize = [](size_t entries) { return entries == 0 ? 0 : 2 + 12 * entries + 4; };
  const size_t pointers = (exif.empty() ? 0 : 1) + (gps.empty() ? 0 : 1);
  const size_t exifAt = 8 + ifdSize(ifd0.size() + pointers);
  const size_t gpsAt = exifAt + ifdSize(exif.size());
  const size_t valuesAt = gpsAt + ifdSize(gps.size());
  if (!exif.empty()) ifd0.push_back({0x8769, 4, {static_cast<uint32_t>(exifAt)}});
  if (!gps.empty()) ifd0.push_back({0x8825, 4, {static_cast<uint32_t>(gpsAt)}});
  const auto put = [little](std::string& out, uint64_t value, int bytes) {
    little ? putLe(out, value, bytes) : putBe(out, value, bytes);
  };
  std::string out = little ? "II" : "MM";
  put(out, 42, 2);
  put(out, 8, 4);
  std::string values;
  const std::vector<ExifField>* const ifds[] = {&ifd0, &exif, &gps};
  for (const std::vector<ExifField>* ifd : ifds) {
    if (ifd->empty()) continue;
    put(out, ifd->size(), 2);
    for (const ExifField& field : *ifd) {
      std::string bytes = field.text;
      size_t count = field.text.size();
      if (field.text.empty()) {
        const int size = field.type == 1 || field.type == 7 ? 1 : field.type == 3 ? 2 : 4;
        for (uint32_t number : field.numbers) put(bytes, number, size);
        count = field.type == 5 || field.type == 10 ? field.numbers.size() / 2 : field.numbers.size();
      }
      put(out, field.tag, 2);
      put(out, field.type, 2);
      put(out, field.count != 0 ? field.count : count, 4);
      if (bytes.size() <= 4) {
        out += bytes + std::string(4 - bytes.size(), '\0');
      } else {
        put(out, valuesAt + values.size(), 4);
        values += bytes;
      }
    }
    put(out, 0, 4);
  }
  return out + values;
}

// A Minolta MRW: "\0MRM" and the length of the blocks after its 8 bytes,
// then the blocks PRD (the sensor's size), TTW (`ttw`, a TIFF structure)
// and WBG, each a name and a big-endian length.
inline std::string mrw(std::string_view ttw) {
  const auto block = [](std::string_view name, std::string_view content) {
    return std::string(name) + be(content.size(), 4) + std::string(content);
  };
  const std::string blocks = block(std::string("\0PRD", 4), "27820001" + be(1544, 2) + be(2056, 2) + std::string(12, '\0')) +
                             block(std::string("\0TTW", 4), ttw) + block(std::string("\0WBG", 4), std::string(12, '\0'));
  return std::string("\0MRM", 4) + be(blocks.size(), 4) + blocks;
}

// --- pictures whose counts promise more than their bytes hold -------------
// Each is small on the disk and cheap to read whole; a reader that believes
// its counts would loop for seconds, or for ever.

// The frame of a HEIF whose primary item 1 is 640 x 480 by its ispe, with
// `iloc` and `iinf` as given; heifItem1 is the infe that gives item 1 its
// type ("hvc1", "grid").
inline std::string heifAround(std::string_view iloc, std::string_view iinf) {
  const std::string ipco = box("ipco", fullBox("ispe", 0, 0, be(640, 4) + be(480, 4)));
  const std::string ipma = fullBox("ipma", 0, 0, be(1, 4) + be(1, 2) + be(1, 1) + be(1, 1));
  return box("ftyp", std::string("heic") + be(0, 4) + "mif1heic") +
         fullBox("meta", 0, 0,
                 fullBox("hdlr", 0, 0, be(0, 4) + "pict" + std::string(13, '\0')) + fullBox("pitm", 0, 0, be(1, 2)) +
                     std::string(iinf) + std::string(iloc) + box("iprp", ipco + ipma));
}
inline std::string heifItem1(std::string_view type) {
  return fullBox("infe", 2, 0, be(1, 2) + be(0, 2) + std::string(type) + std::string(1, '\0'));
}

// An iloc of `items` items of `extents` extents each, every extent of no
// bytes at all (offset, length and base sizes 0): 6 bytes an item, however
// many extents. 65,535 of 65,535 make a file of 393 KB.
inline std::string heifEmptyExtents(uint16_t items, uint16_t extents) {
  std::string entries;
  entries.reserve(size_t{6} * items);
  for (uint32_t item = 1; item <= items; ++item) entries += be(item, 2) + be(0, 2) + be(extents, 2);
  return heifAround(fullBox("iloc", 0, 0, be(0, 2) + be(items, 2) + entries),
                    fullBox("iinf", 0, 0, be(1, 2) + heifItem1("hvc1")));
}

// Counts of four billion (iinf, ipma) and 65,535 (iloc) in boxes that hold
// one entry; the primary is a grid whose data lie past the end of the file,
// and the second iloc item promises 65,535 extents of 12 bytes.
inline std::string heifHugeCounts() {
  const std::string iloc = fullBox("iloc", 1, 0,
                                   std::string("\x84\x00", 2) + be(0xFFFF, 2) + be(1, 2) + be(0, 2) + be(0, 2) +
                                       be(1, 2) + be(0xFFFFFFFFFFFFFF00, 8) + be(12, 4) + be(2, 2) + be(0, 2) +
                                       be(0, 2) + be(0xFFFF, 2) + be(0, 8) + be(12, 4));
  std::string out = heifAround(iloc, fullBox("iinf", 1, 0, be(0xFFFFFFFF, 4) + heifItem1("grid")));
  out.replace(out.find("ipma") + 8, 4, be(0xFFFFFFFF, 4));
  return out;
}

// Two reduced images, each IFD the other's next, whose SubIFDs entries
// promise four billion offsets and give 64, all back to the two.
inline std::string tiffIfdCycle() {
  const auto ifd = [](uint32_t subIfds) {
    return std::vector<IfdEntry>{{254, 4, 1, 1}, {256, 3, 1, 9}, {257, 3, 1, 9}, {330, 4, 0xFFFFFFFF, subIfds}};
  };
  const std::vector<std::vector<IfdEntry>> shape = {ifd(0), ifd(0)};
  const uint32_t offsets = static_cast<uint32_t>(tiffIfdsSize(shape));
  const uint32_t second = 8 + 2 + 4 * 12 + 4;
  std::string tail;
  for (int n = 0; n < 64; ++n) putLe(tail, n % 2 == 0 ? 8 : second, 4);
  std::string out = tiff(true, {ifd(offsets), ifd(offsets)}, tail);
  out.replace(second + 2 + 4 * 12, 4, le(8, 4));
  return out;
}

// An IFD of 65,535 entries in a file that holds two of them.
inline std::string tiffEntryCount() {
  std::string out = tiff(true, {{{256, 3, 1, 9}, {257, 3, 1, 9}}});
  out.replace(8, 2, le(0xFFFF, 2));
  return out;
}

// A PNG of `chunks` empty chunks between IHDR and an eXIf chunk.
inline std::string pngManyChunks(int chunks) {
  std::string out = pngSignature() + pngIhdr(5, 5);
  const std::string empty = pngChunk("tEXt", "");
  out.reserve(out.size() + empty.size() * static_cast<size_t>(chunks) + 256);
  for (int n = 0; n < chunks; ++n) out += empty;
  return out + pngChunk("eXIf", exifTiff("2024:07:14 09:05:03")) + pngChunk("IEND", "");
}

// A WebP whose VP8X announces Exif, then `chunks` empty chunks before it.
inline std::string webpManyChunks(int chunks) {
  std::string body = webpVp8x(9, 9, 0x08) + webpVp8(9, 9);
  const std::string empty = riffChunk("JUNK", "");
  body.reserve(body.size() + empty.size() * static_cast<size_t>(chunks) + 256);
  for (int n = 0; n < chunks; ++n) body += empty;
  return webp(body + riffChunk("EXIF", exifTiff("2024:07:14 09:05:03")));
}

// A JPEG XL container of `boxes` empty boxes before its codestream box.
inline std::string jxlManyBoxes(int boxes) {
  std::string out = std::string("\0\0\0\x0CJXL \r\n\x87\n", 12) + box("ftyp", std::string("jxl ") + be(0, 4) + "jxl ");
  const std::string empty = box("free", "");
  for (int n = 0; n < boxes; ++n) out += empty;
  return out + box("jxlc", std::string("\xFF\x0A\x7F\x00", 4));
}

// A CR3 whose moov holds `boxes` uuid boxes of another vendor before the
// one that would carry the Exif block.
inline std::string cr3ManyBoxes(int boxes) {
  std::string moov;
  const std::string foreign = box("uuid", std::string(16, '\x11'));
  for (int n = 0; n < boxes; ++n) moov += foreign;
  return box("ftyp", std::string("crx ") + be(1, 4) + "crx isom") + box("moov", moov);
}

}  // namespace orvelta::testing
