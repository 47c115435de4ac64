// The header readers of the formats besides JPEG and BMP, and the Exif
// reader they hand their blocks to, on pictures written field by field.
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#ifdef ORVELTA_TEST_PACKERS
#include <brotli/encode.h>
#include <zlib.h>
#endif

#include "export/pictures/exif_date.h"
#include "export/pictures/gif_size.h"
#include "export/pictures/header_bytes.h"
#include "export/pictures/heif_size.h"
#include "export/pictures/jpeg_size.h"
#include "export/pictures/jxl_size.h"
#include "export/pictures/png_size.h"
#include "export/pictures/raw_size.h"
#include "export/pictures/tiff_size.h"
#include "export/pictures/unpack.h"
#include "export/pictures/webp_size.h"
#include "format_fixtures.h"
#include "picture_fixtures.h"

namespace orvelta {
namespace {

using namespace orvelta::testing;

using Reader = std::function<TPictureSize(HeaderBytes&, ExifWanted)>;

// The case tables hold Reader references, so one table can mix formats. These named objects give
// the rows something to bind to, and the plain functions convert to the common signature here.
const Reader kPng = ReadPngSize;
const Reader kWebp = ReadWebpSize;
const Reader kTiff = ReadTiffSize;
const Reader kHeif = ReadHeifSize;
const Reader kJxl = ReadJxlSize;
// The GIF reader takes no Exif argument, so the wrapper drops it; a GIF row can never yield a "
// taken" part.
const Reader kGif = [](HeaderBytes& bytes, ExifWanted) { return ReadGifSize(bytes); };
// With no file name and a length of 0 the reader has just the bytes to go on, which is why the raw
// rows below expect "0x0" and look at the date alone.
const Reader kRaw = [](HeaderBytes& bytes, ExifWanted exif) {
  return ReadRawSize(bytes, nullptr, 0, exif);  // bytes in memory: no raw library
};
// The JPEG reader works on a stream, so the bytes are wrapped for the length of the call.
const Reader kJpeg = [](HeaderBytes& bytes, ExifWanted exif) {
  HeaderStream stream(bytes);
  return ReadJpegSize(stream, exif);
};

// "WxH", then " taken YYYY-MM-DD hh:mm:ss" when asked for and found; or the
// error's message.
std::string outcome(const Reader& reader, HeaderBytes& bytes, bool withDate) {
  // Stays empty unless the reader fills it. A null pointer tells the reader that no date is
  // wanted, which is different from asking and finding none.
  std::optional<TFileTime> captured;
  try {
    const TPictureSize size = reader(bytes, withDate ? &captured : nullptr);
    std::string text = std::to_string(size.Width) + "x" + std::to_string(size.Height);
    if (captured) {
      // The text is 7 characters of " taken " and 19 of date and time, 26 with four-digit years,
      // so 40 leaves room to spare; snprintf would cut a longer one instead of overrunning.
      char date[40];
      std::snprintf(date, sizeof date, " taken %04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(captured->year),
                    captured->month, captured->day, captured->hour, captured->minute, captured->second);
      text += date;
    }
    // A size without a date is a normal result, so a row that asks for the date but expects just
    // "8x8" proves that none was found.
    return text;
  } catch (const PictureError& error) {
    // Only PictureError becomes text. Another kind of exception leaves this function and fails the
    // test, so a row can't mistake it for a format error.
    return error.what();
  }
}

// Gives each row its own source and HeaderBytes, so the read budget and the position start fresh
// and no row depends on the one before it.
std::string outcome(const Reader& reader, const std::string& data, bool withDate = false) {
  MemoryByteSource source(data);
  HeaderBytes bytes(source);
  return outcome(reader, bytes, withDate);
}

// --- builders for the containers -----------------------------------------

std::string png(uint32_t width, uint32_t height, std::string_view after = {}) {
  // `after` lands between IHDR and IEND, in the place where a real file has its IDAT, text and
  // eXIf chunks. The caller passes whole chunks, already framed by pngChunk.
  return pngSignature() + pngIhdr(width, height) + std::string(after) + pngChunk("IEND", "");
}

// The image's width and height as two 32-bit big-endian numbers, after a version and flags of 0.
std::string ispe(uint32_t width, uint32_t height) { return fullBox("ispe", 0, 0, be(width, 4) + be(height, 4)); }

// Four fractions, numerator then denominator: width, height, horizontal offset and vertical
// offset. The denominators are 1 and the offsets 0, so the crop is centred and its sides are whole
// pixels.
std::string clap(uint32_t width, uint32_t height) {
  return box("clap", be(width, 4) + be(1, 4) + be(height, 4) + be(1, 4) + be(0, 4) + be(1, 4) + be(0, 4) + be(1, 4));
}

// Version 2 of the box: a 16-bit item id, a protection index of 0, the four-letter item type, and
// an empty name that still needs its closing NUL.
std::string infe(uint16_t id, std::string_view type) {
  return fullBox("infe", 2, 0, be(id, 2) + be(0, 2) + std::string(type) + std::string(1, '\0'));
}

// One association per property index, in order.
std::string ipmaEntry(uint16_t item, const std::vector<uint8_t>& properties) {
  // Indexes count from 1, so 1 is the first child of ipco. Each is written as one byte whose top
  // bit is the "essential" flag, so an index has to stay below 128, and the count byte limits an
  // item to 255 properties.
  std::string out = be(item, 2) + be(properties.size(), 1);
  for (const uint8_t index : properties) out += static_cast<char>(index);
  return out;
}

// The parts of a HEIF file that differ between tests. The two counts are written as given and not
// derived from the strings, so whoever adds a box to `items` or an entry to `associations` must
// raise the matching count too. The Exif item is the exception: heif() adds its infe box and
// counts it.
struct HeifSpec {
  std::string properties;  // the ipco children
  // Entries made by ipmaEntry, one after another. Their order within an item matters, because
  // crops and turns apply in the order they are listed.
  std::string associations;
  uint32_t associationCount = 0;
  std::string items;  // infe boxes
  uint16_t itemCount = 0;
  // The id of the item whose size the file has. The default suits the grid case, where item 1 is
  // the grid; phoneHeif() sets it to 2.
  uint16_t primary = 1;
  std::string exif;      // the Exif item's data (item 9), in an mdat after meta
  std::string gridData;  // the primary's data in idat (iloc version 1, method 1)
};

// Builds the file in two passes. The iloc box inside meta must state where the Exif data start,
// but these lie after meta, so their position depends on meta's own size. The first pass measures
// meta with an offset of 0, the second writes the true one.
std::string heif(const HeifSpec& spec) {
  const std::string ftyp = box("ftyp", std::string("heic") + be(0, 4) + "mif1heic");
  // Builds the whole meta box for a given file offset of the Exif data. The offset takes four
  // bytes whatever its value, so both passes return boxes of equal size; a field of varying width
  // here would break that.
  auto build = [&](uint32_t exifOffset) {
    std::string iloc;
    uint16_t locations = 0;
    std::string entries;
    if (!spec.exif.empty()) {
      ++locations;
      // Item 9 with construction method 0, an offset from the start of the file, then data
      // reference 0 and one extent of four-byte offset and four-byte length.
      entries += be(9, 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(exifOffset, 4) + be(spec.exif.size(), 4);
    }
    if (!spec.gridData.empty()) {
      ++locations;
      entries += be(spec.primary, 2) + be(1, 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(0, 4) + be(spec.gridData.size(), 4);
    }
    // The two bytes say that extent offsets and lengths take 4 bytes each, and that there is no
    // base offset and no extent index. The explicit length of 2 keeps the NUL, which would
    // otherwise end the literal.
    iloc = fullBox("iloc", 1, 0, std::string("\x44\x00", 2) + be(locations, 2) + entries);
    // After the handler type "pict" come 12 reserved bytes and the NUL of an empty name, 13 zeros
    // in all.
    std::string content = fullBox("hdlr", 0, 0, be(0, 4) + "pict" + std::string(13, '\0'));
    content += fullBox("pitm", 0, 0, be(spec.primary, 2));
    // The count covers the caller's infe boxes plus the Exif item, which is added just when there
    // are Exif data. Count and boxes have to change together, or a reader would stop early or run
    // past the last infe.
    content += fullBox("iinf", 0, 0, be(spec.itemCount + (spec.exif.empty() ? 0 : 1), 2) + spec.items +
                                         (spec.exif.empty() ? "" : infe(9, "Exif")));
    content += iloc;
    if (!spec.gridData.empty()) content += box("idat", spec.gridData);
    // ipco holds the properties themselves and ipma says which item uses which, by position in
    // ipco. Reordering `properties` therefore changes the meaning of each index in `associations`.
    content += box("iprp", box("ipco", spec.properties) +
                               fullBox("ipma", 0, 0, be(spec.associationCount, 4) + spec.associations));
    return fullBox("meta", 0, 0, content);
  };
  const std::string probe = build(0);
  // The data begin after ftyp, meta and the 8-byte header of mdat. ftyp is 24 bytes here, so a
  // meta of 300 bytes would put them at 24 + 300 + 8 = 332.
  const std::string meta = build(static_cast<uint32_t>(ftyp.size() + probe.size() + 8));
  // The mdat box is written even without Exif data, then with an empty body.
  return ftyp + meta + box("mdat", spec.exif);
}

// A tile's ispe first and the primary item later, with a crop and a turn.
HeifSpec phoneHeif() {
  HeifSpec spec;
  // By index: 1 is the tile's size, 2 the primary's size, 3 the crop, 4 a turn by one quarter. A
  // reader that took the first ispe it met would answer 512x512.
  spec.properties = ispe(512, 512) + ispe(4032, 3024) + clap(4000, 3000) + box("irot", "\x01");
  spec.items = infe(1, "hvc1") + infe(2, "hvc1");
  spec.itemCount = 2;
  spec.primary = 2;
  // The primary is cropped from 4032x3024 to 4000x3000 and then turned. The expected size is
  // 4000x3000, the cropped picture as stored, not the 3000x4000 it has once turned.
  spec.associations = ipmaEntry(1, {1}) + ipmaEntry(2, {2, 3, 4});
  spec.associationCount = 2;
  return spec;
}

// The JPEG XL fields, least significant bit first.
class BitWriter {
 public:
  // Appends the low `count` bits of `value`, lowest first, filling each byte from its lowest bit
  // up. A byte is added when the previous one is full, so put(1, 1) and then put(31, 5) leave the
  // single byte 0x3F. `count` must not exceed 32, the width of the value being shifted.
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++bit_) {
      if (bit_ % 8 == 0) bytes_ += '\0';
      if ((value >> i & 1) != 0) bytes_.back() = static_cast<char>(bytes_.back() | 1 << (bit_ % 8));
    }
  }
  // The unused high bits of the last byte are 0, since bytes are added as 0 and bits are only ever
  // set.
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
  // The number of bits written so far; its remainder by 8 is the next bit's place in the last
  // byte.
  int bit_ = 0;
};

// A size field in the fewest bits it fits: a 2-bit selector of 9, 13, 18
// or 30 bits, then the value less one.
void putJxlSize(BitWriter& bits, uint32_t value) {
  // The widths are indexed by the selector, so their order is part of the format.
  static const int kWidths[4] = {9, 13, 18, 30};
  // Grows until the value less one fits: 512 is stored as 511 and fits 9 bits, 513 as 512 and
  // needs 13. The value must be at least 1, because 0 less one wraps to the largest 32-bit number.
  // At selector 3 the search ends, whatever the value.
  uint32_t selector = 0;
  while (selector < 3 && value - 1 >= uint32_t{1} << kWidths[selector]) ++selector;
  bits.put(selector, 2);
  bits.put(value - 1, kWidths[selector]);
}

// A codestream whose size header gives `height` and either `width` or the
// aspect ratio `ratio` (1 to 7).
std::string jxlCodestream(uint32_t width, uint32_t height, uint32_t ratio = 0) {
  BitWriter bits;
  bits.put(0, 1);  // not a multiple of 8
  // The height comes before the ratio and the width, the reverse of how this function's arguments
  // are ordered.
  putJxlSize(bits, height);
  bits.put(ratio, 3);
  // The width is written just for ratio 0. With another ratio the reader works the width out from
  // the height, and callers pass 0 for it.
  if (ratio == 0) putJxlSize(bits, width);
  // The zeros keep the data going past the size header, so these rows test the decoding and not
  // the end of the data.
  return "\xFF\x0A" + bits.bytes() + std::string(8, '\0');
}

// The same in the small form: sides of 8 to 256 that are multiples of 8.
std::string jxlSmallCodestream(uint32_t width, uint32_t height, uint32_t ratio = 0) {
  BitWriter bits;
  bits.put(1, 1);
  // A side is stored in eighths less one: 64 becomes 64 / 8 - 1 = 7, and 256 becomes 31, the most
  // that 5 bits hold. A side that is not a multiple of 8 would be rounded down.
  bits.put(height / 8 - 1, 5);
  bits.put(ratio, 3);
  if (ratio == 0) bits.put(width / 8 - 1, 5);
  return "\xFF\x0A" + bits.bytes() + std::string(8, '\0');
}

std::string jxlContainer(std::string_view boxes) {
  // The 12-byte signature box begins with NULs, so the literal needs its length. The ftyp box
  // follows, and then the caller's boxes, already framed.
  return std::string("\0\0\0\x0CJXL \r\n\x87\n", 12) + box("ftyp", std::string("jxl ") + be(0, 4) + "jxl ") +
         std::string(boxes);
}

// `data` as a zlib stream and as a Brotli stream of window `window` bits;
// empty where the tests are built without the packers.
std::string zlibPacked(std::string_view data) {
#ifdef ORVELTA_TEST_PACKERS
  // `size` goes in as the room available and comes out as the length used, which is why the string
  // is made at the upper bound and shortened afterwards.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
#else
  (void)data;
  // Rows that depend on packed data are marked and skipped through packersBuilt(), so this empty
  // string is not mistaken for a compressed block.
  return {};
#endif
}

std::string brotliPacked(std::string_view data, int window = 22) {
#ifdef ORVELTA_TEST_PACKERS
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::string out(size, '\0');
  // As with zlib, `size` is first the capacity and then the length written. `window` is the base-2
  // logarithm of the window size: 22 means 4 MiB and 24 means 16 MiB.
  BrotliEncoderCompress(2, window, BROTLI_MODE_GENERIC, data.size(), reinterpret_cast<const uint8_t*>(data.data()),
                        &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
#else
  (void)data;
  (void)window;
  return {};
#endif
}

// True when the tests can compress and the library can unpack both formats. If either side lacks
// either format, the compressed rows are skipped as a group.
bool packersBuilt() {
#ifdef ORVELTA_TEST_PACKERS
  return unpackingBuilt(Packing::zlib) && unpackingBuilt(Packing::brotli);
#else
  return false;
#endif
}

// An underscore joins the date and the time, so the date stays one word in the space-separated
// line that factsText() makes.
std::string dateText(const TFileTime& time) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d:%02d:%02d", static_cast<int>(time.year), time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

// Every field readExifFacts found, in a fixed order: "name=value" each,
// numbers to six places.
std::string factsText(const TExifFacts& facts) {
  std::string text;
  // Puts a space before each pair but the first, so that a line with nothing in it is exactly "".
  const auto add = [&text](const char* name, const std::string& value) {
    text += (text.empty() ? "" : " ") + std::string(name) + "=" + value;
  };
  // A negative zero would print as "-0.000000", so comparing the text also catches a south or west
  // sign applied to a coordinate of 0.
  const auto number = [](double value) {
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.6f", value);
    return std::string(digits);
  };
  // Absent fields are left out. As the whole line is compared, a field that should not have been
  // found fails a test just as a lost one does.
  if (facts.Captured) add("date", dateText(*facts.Captured));
  if (facts.CapturedOffset) add("offset", *facts.CapturedOffset);
  if (facts.Make) add("make", *facts.Make);
  if (facts.Model) add("model", *facts.Model);
  if (facts.LensModel) add("lens", *facts.LensModel);
  if (facts.Orientation) add("turn", std::to_string(*facts.Orientation));
  if (facts.Latitude) add("lat", number(*facts.Latitude));
  if (facts.Longitude) add("lon", number(*facts.Longitude));
  if (facts.Altitude) add("alt", number(*facts.Altitude));
  return text;
}

// --- the tests -----------------------------------------------------------

TEST(HeaderReaders, SizesAsEachFormatDefinesThem) {
  // The primary, item 1, is a grid without an ispe of its own; the tile, item 2, has the only one.
  // The expected 1000x700 therefore can't come from a property.
  HeifSpec grid;
  grid.properties = ispe(512, 512);
  grid.items = infe(1, "grid") + infe(2, "hvc1");
  grid.itemCount = 2;
  grid.associations = ipmaEntry(2, {1});
  grid.associationCount = 1;
  // A version and flags of 0, then rows and columns each less one, so a grid of 2 by 2, then the
  // output width and height in 16 bits each. Four tiles of 512 cover 1024x1024, which the output
  // size trims to 1000x700.
  grid.gridData = std::string("\0\0\x01\x01", 4) + be(1000, 2) + be(700, 2);
  HeifSpec cropFirst = phoneHeif();  // the crop is given before the turn: in stored order
  // A crop given after a quarter turn is in the turned picture (3024 wide):
  // turned back it is the same 4000 x 3000.
  HeifSpec turnFirst = phoneHeif();
  // The same properties, but with the crop's sides swapped, because item 2 now lists the turn (4)
  // before the crop (3).
  turnFirst.properties = ispe(512, 512) + ispe(4032, 3024) + clap(3000, 4000) + box("irot", "\x01");
  turnFirst.associations = ipmaEntry(1, {1}) + ipmaEntry(2, {2, 4, 3});
  const std::string bareJxl = jxlCodestream(3000, 2000);
  // Each entry is tag, type, count and value. Tag 254 with a value of 1 marks a reduced image, and
  // 256 and 257 are the width and height, here as 16-bit (type 3) or 32-bit (type 4) numbers.
  const std::vector<std::vector<IfdEntry>> thumbnailFirst = {
      {{254, 4, 1, 1}, {256, 3, 1, 160}, {257, 3, 1, 120}},
      {{254, 4, 1, 0}, {256, 4, 1, 4000}, {257, 4, 1, 3000}}};
  // With no full-size image to prefer, the reader has to fall back on the first image instead of
  // giving an error.
  const std::vector<std::vector<IfdEntry>> allReduced = {{{254, 4, 1, 1}, {256, 3, 1, 160}, {257, 3, 1, 120}}};

  // Some rows worked out: the small JPEG XL byte 0x7F has its lowest bit set for the small form,
  // then 31 for a height of (31 + 1) * 8 = 256, then ratio 1, so the width is 256 too. 16:9 of
  // 1080 is 1920. In the VP8X row the canvas of 5000x4000 wins over the 320x240 frame inside it.
  const struct {
    const char* name;
    const Reader& reader;
    std::string data;
    const char* expected;
  } cases[] = {
      {"PNG", kPng, png(4000, 3000), "4000x3000"},
      {"PNG after CgBI", kPng, pngSignature() + pngChunk("CgBI", std::string("\x50\0\x20\x02", 4)) + pngIhdr(128, 68), "128x68"},
      {"GIF", kGif, std::string("GIF89a") + le(640, 2) + le(480, 2) + std::string(3, '\0'), "640x480"},
      {"WebP VP8X canvas", kWebp, webp(webpVp8x(5000, 4000, 0) + webpVp8(320, 240)), "5000x4000"},
      {"WebP VP8", kWebp, webp(webpVp8(1600, 900)), "1600x900"},
      {"WebP VP8L", kWebp, webp(webpVp8l(16384, 1)), "16384x1"},
      {"TIFF thumbnail IFD0", kTiff, tiff(true, thumbnailFirst), "4000x3000"},
      {"TIFF big-endian", kTiff, tiff(false, thumbnailFirst), "4000x3000"},
      {"TIFF every image reduced", kTiff, tiff(true, allReduced), "160x120"},
      {"BigTIFF", kTiff,
       std::string("II+\0\x08\0\0\0", 8) + le(16, 8) + le(2, 8) + le(256, 2) + le(3, 2) + le(1, 8) + le(123, 8) +
           le(257, 2) + le(16, 2) + le(1, 8) + le(456, 8) + le(0, 8),
       "123x456"},
      {"HEIF crop before turn", kHeif, heif(cropFirst), "4000x3000"},
      {"HEIF crop after turn", kHeif, heif(turnFirst), "4000x3000"},
      {"HEIF grid", kHeif, heif(grid), "1000x700"},
      {"JPEG XL bare", kJxl, bareJxl, "3000x2000"},
      {"JPEG XL bare 16:9", kJxl, jxlCodestream(0, 1080, 5), "1920x1080"},
      {"JPEG XL small", kJxl, std::string("\xFF\x0A\x7F\x00", 4), "256x256"},
      {"JPEG XL container", kJxl, jxlContainer(box("jxlc", bareJxl)), "3000x2000"},
      {"JPEG XL parts", kJxl, jxlContainer(box("jxlp", be(0, 4) + bareJxl)), "3000x2000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT does not end the test, so the remaining rows still run, and the trace names the
    // format that failed.
    EXPECT_EQ(outcome(c.reader, c.data), c.expected);
  }
}

// Each dimension of a VP8 key frame is 14 bits; the 2 bits above are an
// upscaling hint for the decoder, not part of the size.
TEST(WebpSize, Vp8DimensionsAreTheir14Bits) {
  // A reader that kept the scale bits would take 1600 with a scale of 1 for 1600 + 16384 = 17984.
  // 16383 is the largest number 14 bits hold, so that row also catches a mask that is too narrow.
  const struct {
    uint32_t width, height, widthScale, heightScale;
    const char* expected;
  } cases[] = {
      {1600, 900, 0, 0, "1600x900"},
      {1600, 900, 1, 2, "1600x900"},
      {1600, 900, 3, 3, "1600x900"},
      {16383, 16383, 2, 1, "16383x16383"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " scaled " << c.widthScale << "/" << c.heightScale);
    EXPECT_EQ(outcome(kWebp, webp(webpVp8(c.width, c.height, c.widthScale, c.heightScale))), c.expected);
  }
}

// A TIFF's size is its first full-resolution image's: reduced ones (by the
// NewSubfileType bit or the older SubfileType 2) are passed over, along the
// IFD chain first and then through SubIFDs; with none, the first image.
TEST(TiffSize, TheFullResolutionImageWhereverItIs) {
  // Neither list says what kind of image it is; the rows add tag 254 or 255 through `with`.
  const std::vector<IfdEntry> full = {{256, 4, 1, 4000}, {257, 4, 1, 3000}};
  const std::vector<IfdEntry> thumbnail = {{256, 3, 1, 160}, {257, 3, 1, 120}};
  // Puts the entry in front, because an IFD lists its tags in ascending order and 254 and 255 come
  // before the width's 256. The list is taken by value, so the shared ones above stay unchanged.
  const auto with = [](std::vector<IfdEntry> entries, IfdEntry first) {
    entries.insert(entries.begin(), first);
    return entries;
  };
  // IFD0 a reduced image whose SubIFDs (type `type`, `count` of them) are the
  // IFDs after it, not chained; for two the offsets follow the IFDs.
  const auto subIfds = [&](uint16_t type, const std::vector<std::vector<IfdEntry>>& subs) {
    std::vector<std::vector<IfdEntry>> shape = {with(thumbnail, {254, 4, 1, 1})};
    // Tag 330 goes last to keep the ascending order. Its value is filled in below, but the entry
    // has to be there already, since the offsets depend on how many entries the first IFD has.
    shape.front().push_back({330, type, static_cast<uint32_t>(subs.size()), 0});
    shape.insert(shape.end(), subs.begin(), subs.end());
    std::vector<uint32_t> offsets;
    // The 8-byte header, then an IFD of a 2-byte count, 12 bytes an entry and a 4-byte next
    // offset. With four entries in the first IFD, the first sub-IFD starts at 8 + 2 + 48 + 4 = 62.
    uint32_t at = 8 + 2 + 12 * static_cast<uint32_t>(shape.front().size()) + 4;
    for (const auto& sub : subs) {
      offsets.push_back(at);
      // A sub-IFD with three entries takes 2 + 36 + 4 = 42 bytes, so one that follows it starts at
      // 62 + 42 = 104.
      at += 2 + 12 * static_cast<uint32_t>(sub.size()) + 4;
    }
    std::string tail;
    // A single 4-byte offset fits in the entry itself, so the value is the sub-IFD's position. Two
    // offsets take 8 bytes and don't fit, so the value becomes the position of a list, which is
    // appended as the tail.
    if (subs.size() == 1) {
      shape.front().back().value = offsets.front();
    } else {
      shape.front().back().value = static_cast<uint32_t>(tiffIfdsSize(shape));
      // Little-endian, to agree with the byte order asked of tiff() below.
      for (const uint32_t offset : offsets) putLe(tail, offset, 4);
    }
    // The last argument leaves the IFDs unchained. If they were chained, the reader could reach
    // the full image without looking at SubIFDs.
    return tiff(true, shape, tail, false);
  };
  // What matters is the kind and not the size: in the last row both sub-IFDs are 4000x3000 but
  // marked as reduced, so the first image's 160x120 stands. A page of a document, value 2 in tag
  // 254 or 3 in tag 255, counts as full size.
  const struct {
    const char* name;
    std::string data;
    const char* expected;
  } cases[] = {
      {"SubfileType 2 (reduced) first", tiff(true, {with(thumbnail, {255, 3, 1, 2}), full}), "4000x3000"},
      {"SubfileType 1 (full) first", tiff(true, {with(full, {255, 3, 1, 1}), thumbnail}), "4000x3000"},
      {"SubfileType 3 (a page) first", tiff(true, {with(full, {255, 3, 1, 3}), thumbnail}), "4000x3000"},
      {"NewSubfileType 2 (a page) first", tiff(true, {with(full, {254, 4, 1, 2}), thumbnail}), "4000x3000"},
      {"full image only in a SubIFD", subIfds(4, {full}), "4000x3000"},
      {"full image in the second SubIFD", subIfds(13, {with({{256, 3, 1, 320}, {257, 3, 1, 240}}, {255, 3, 1, 2}), full}),
       "4000x3000"},
      {"every SubIFD reduced: the first image", subIfds(13, {with(full, {254, 4, 1, 1}), with(full, {255, 3, 1, 2})}),
       "160x120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(kTiff, c.data), c.expected);
  }
}

// A JPEG XL size header gives the height and the width itself (in a size
// field of 9 to 30 bits, or in eighths in the small form) or one of seven
// aspect ratios, the width rounded down.
TEST(JxlSize, EveryFormOfTheSizeHeader) {
  // A height of 1001 makes most ratios leave a fraction: 1001 * 16 / 9 is 1779.6 and gives 1779,
  // and 1001 * 4 / 3 is 1334.7 and gives 1334. The sides of the next rows sit on the borders of
  // the field widths: 8192 is the largest for 13 bits, 8193 the first that needs 18.
  const struct {
    const char* name;
    std::string data;
    const char* expected;
  } cases[] = {
      {"1:1", jxlCodestream(0, 1001, 1), "1001x1001"},
      {"12:10", jxlCodestream(0, 1001, 2), "1201x1001"},
      {"4:3", jxlCodestream(0, 1001, 3), "1334x1001"},
      {"3:2", jxlCodestream(0, 1001, 4), "1501x1001"},
      {"16:9", jxlCodestream(0, 1001, 5), "1779x1001"},
      {"5:4", jxlCodestream(0, 1001, 6), "1251x1001"},
      {"2:1", jxlCodestream(0, 1001, 7), "2002x1001"},
      {"height in 9 bits, width in 13", jxlCodestream(8192, 512), "8192x512"},
      {"height in 18 bits, width in 13", jxlCodestream(513, 8193), "513x8193"},
      {"height in 18 bits, width in 30", jxlCodestream(262145, 262144), "262145x262144"},
      {"small", jxlSmallCodestream(200, 64), "200x64"},
      {"small 4:3", jxlSmallCodestream(0, 96, 3), "128x96"},
      {"small 2:1 in a container", jxlContainer(box("jxlc", jxlSmallCodestream(0, 256, 7))), "512x256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(kJxl, c.data), c.expected);
  }
}

// The compact HEIF form gives width, then height, in 7 bits or in 15.
TEST(HeifSize, CompactFormWidthThenHeight) {
  // 100x60 and 60x100 would catch swapped sides. 128 and 32768 are one more than 7 and 15 bits can
  // count to, so they test that the sides are stored less one.
  const struct {
    uint32_t width, height;
    const char* expected;
  } cases[] = {
      {100, 60, "100x60"}, {60, 100, "60x100"}, {128, 1, "128x1"}, {4000, 3000, "4000x3000"}, {2, 32768, "2x32768"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(outcome(kHeif, heifMini(c.width, c.height)), c.expected);
  }
}

TEST(HeaderReaders, CutOffOrForeignHeadersAreErrorsNamingTheFormat) {
  // The complete files, which the rows cut at chosen places, so that each cut is the only thing
  // wrong with its data.
  const std::string fullPng = png(10, 10);
  const std::string fullHeif = heif(phoneHeif());
  const std::string tiffFile = tiff(true, {{{256, 3, 1, 5}, {257, 3, 1, 5}}});
  // The cuts fall inside a field that is needed. 20 bytes of PNG end after the width. 26 bytes of
  // WebP end just before the frame's dimensions. 12 bytes of TIFF hold the entry count but not a
  // whole entry. 60 bytes of HEIF end within hdlr, ahead of the pitm box that names the primary
  // item.
  const struct {
    const char* name;
    const Reader& reader;
    std::string data;
    const char* expected;
  } cases[] = {
      {"PNG cut", kPng, fullPng.substr(0, 20), "PNG error: the data end inside the header"},
      {"PNG no IHDR", kPng, pngSignature() + pngChunk("IDAT", std::string(13, '\0')), "PNG error: the first chunk is not IHDR"},
      {"PNG width 0", kPng, png(0, 5), "PNG error: width or height out of range"},
      {"GIF cut", kGif, "GIF89a\x01", "GIF error: the data end inside the header"},
      {"GIF foreign", kGif, "GIF90a1234", "GIF error: not a GIF file"},
      {"GIF height 0", kGif, std::string("GIF89a\x0A\0\0\0", 10), "GIF error: width or height is 0"},
      {"WebP cut", kWebp, webp(webpVp8(10, 10)).substr(0, 26), "WebP error: the data end inside the header"},
      {"WebP unknown chunk", kWebp, webp(riffChunk("ALPH", std::string(20, '\0'))),
       "WebP error: the first chunk is not VP8X, VP8 or VP8L"},
      {"TIFF cut", kTiff, tiffFile.substr(0, 6), "TIFF error: the data end inside the header"},
      {"TIFF IFD cut", kTiff, tiffFile.substr(0, 12), "TIFF error: the first IFD can't be read"},
      {"TIFF no size", kTiff, tiff(true, {{{254, 4, 1, 0}}}), "TIFF error: no image width or height"},
      {"HEIF cut in meta", kHeif, fullHeif.substr(0, 60), "HEIF error: no primary item"},
      {"HEIF no meta", kHeif, box("ftyp", "heic") + box("mdat", "x"), "HEIF error: no meta box"},
      {"HEIF no ftyp", kHeif, box("free", "") + box("meta", ""), "HEIF error: no ftyp box"},
      {"JPEG XL cut", kJxl, std::string("\xFF\x0A\x00", 3), "JPEG XL error: the data end inside the size header"},
      {"JPEG XL no codestream", kJxl, jxlContainer(box("Exif", "")), "JPEG XL error: no codestream box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The full message is compared, so an error raised for the right reason under another format's
    // name fails as well.
    EXPECT_EQ(outcome(c.reader, c.data), c.expected);
  }
}

TEST(HeaderReaders, CaptureDateFromEachContainersExifBlock) {
  const std::string exif = exifTiff("2024:07:14 09:05:03");
  const std::string exifLittle = exifTiff("2024:07:14 09:05:03", true);
  HeifSpec withExif = phoneHeif();
  // The Exif item begins with a 32-bit offset to the TIFF header, counted from the end of that
  // field. Here it is 6, the length of "Exif" and its two NULs.
  withExif.exif = be(6, 4) + "Exif" + std::string(2, '\0') + exif;
  const std::string jpegExif = jpegSegment(0xE1, "Exif" + std::string(2, '\0') + exif);
  // Another APP1 segment placed ahead of the Exif one, so a reader that gave up at the first APP1
  // would find no date.
  const std::string xmp = jpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>");
  // Used just to measure the IFDs, so the zeros stand where the offsets go. It must have the same
  // number of entries per IFD as the real list below, or the date's offset would be wrong.
  const std::vector<std::vector<IfdEntry>> tiffShape = {{{256, 3, 1, 7}, {257, 3, 1, 5}, {0x8769, 4, 1, 0}},
                                                       {{0x9003, 2, 20, 0}}};
  // The first IFD has three entries, so the second starts at 8 + 2 + 36 + 4 = 50.
  const uint32_t exifIfd = 8 + 2 + 3 * 12 + 4;
  // The Exif IFD is reached through tag 0x8769 alone, since the IFDs are not chained. Its date
  // takes 20 bytes with the NUL, too many for the entry, so it lies after the IFDs, which end at
  // 50 + 2 + 12 + 4 = 68.
  const std::string tiffFile = tiff(true,
                                    {{{256, 3, 1, 7}, {257, 3, 1, 5}, {0x8769, 4, 1, exifIfd}},
                                     {{0x9003, 2, 20, static_cast<uint32_t>(tiffIfdsSize(tiffShape))}}},
                                    std::string("2024:07:14 09:05:03") + '\0', false);
  const char* taken = " taken 2024-07-14 09:05:03";
  // The 5000-byte IDAT makes the PNG reader pass over picture data to reach eXIf. The two WebP
  // rows differ in whether "Exif" and two NULs stand before the TIFF header; both have to give the
  // date. The last row shows that asking for a date that isn't there is no error.
  const struct {
    const char* name;
    const Reader& reader;
    std::string data;
    std::string expected;
  } cases[] = {
      {"JPEG APP1 after XMP", kJpeg, withSegmentsAfterStart(makeJpeg(), xmp + jpegExif), std::string("227x149") + taken},
      {"PNG eXIf after IDAT", kPng, png(8, 8, pngChunk("IDAT", std::string(5000, 'x')) + pngChunk("eXIf", exifLittle)),
       std::string("8x8") + taken},
      {"WebP EXIF bare", kWebp, webp(webpVp8x(9, 9, 0x08) + webpVp8(9, 9) + riffChunk("EXIF", exif)),
       std::string("9x9") + taken},
      {"WebP EXIF with name", kWebp,
       webp(webpVp8x(9, 9, 0x08) + webpVp8(9, 9) + riffChunk("EXIF", "Exif" + std::string(2, '\0') + exif)),
       std::string("9x9") + taken},
      {"TIFF Exif IFD", kTiff, tiffFile, std::string("7x5") + taken},
      {"HEIF Exif item", kHeif, heif(withExif), std::string("4000x3000") + taken},
      {"JPEG XL Exif box", kJxl, jxlContainer(box("jxlc", jxlCodestream(30, 20)) + box("Exif", be(0, 4) + exif)),
       std::string("30x20") + taken},
      {"no Exif", kPng, png(8, 8), "8x8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.reader, c.data, true), c.expected);
  }
}

// The places besides each format's own Exif field where writers keep the
// block: hex text in PNG text chunks, a compressed JPEG XL box, a HEIF item
// without its offset field, an MRW's TTW block.
TEST(HeaderReaders, CaptureDateFromTheOtherPlacesWritersKeepExif) {
  const std::string exif = exifTiff("2024:07:14 09:05:03");
  // Several places store the block after this six-byte name, others start at the TIFF header; the
  // rows below use both forms.
  const std::string withName = "Exif" + std::string(2, '\0') + exif;
  const std::string profileKey = "Raw profile type exif";
  const std::string profile = rawProfileText("exif", withName);
  const std::string idat = pngChunk("IDAT", std::string(300, 'x'));
  std::string cutProfile = rawProfileText("exif", exif);
  // Resizing drops the end of the hex text while the length stated at its start stays, so the
  // profile promises more than it holds.
  cutProfile.resize(cutProfile.size() - 30);  // the digits end before the date's
  HeifSpec bareItem = phoneHeif();
  // Without the offset field, the item's first four bytes are the TIFF byte order mark and magic
  // number. Read as an offset, they would point far past the end of the item.
  bareItem.exif = exif;
  HeifSpec bareLittle = phoneHeif();
  bareLittle.exif = exifTiff("2024:07:14 09:05:03", true);
  HeifSpec namedItem = phoneHeif();
  // Here the letters "Exif" stand where the offset belongs, so the reader must recognise the name
  // before it trusts the number.
  namedItem.exif = withName;
  const std::string codestream = box("jxlc", jxlCodestream(30, 20));
  const std::string taken = " taken 2024-07-14 09:05:03";
  // The two rows with broken compressed data are not marked as packed: they expect no date, which
  // holds with a decoder and without one. The blank date in a text profile must not end the
  // search, because an eXIf chunk with a real one follows. The last row overwrites the block name
  // at byte 44, so the block is passed over.
  const struct {
    const char* name;
    const Reader& reader;
    std::string data;
    std::string expected;
    bool packed;  // needs the packers
  } cases[] = {
      {"PNG tEXt profile before IDAT", kPng, png(8, 8, pngTextChunk("tEXt", profileKey, profile) + idat), "8x8" + taken, false},
      {"PNG iTXt APP1 profile after IDAT", kPng,
       png(8, 8, idat + pngTextChunk("iTXt", "Raw profile type APP1", rawProfileText("APP1", exif))), "8x8" + taken, false},
      {"PNG profile of another kind", kPng, png(8, 8, pngTextChunk("tEXt", "Raw profile type iptc", profile)), "8x8", false},
      {"PNG text of another key", kPng, png(8, 8, pngTextChunk("tEXt", "Comment", profile)), "8x8", false},
      {"PNG profile whose digits end early", kPng, png(8, 8, pngTextChunk("tEXt", profileKey, cutProfile)), "8x8", false},
      {"PNG profile without a length", kPng, png(8, 8, pngTextChunk("tEXt", profileKey, "\nexif\n" + exif)), "8x8", false},
      {"PNG profile without a date, then eXIf", kPng,
       png(8, 8, pngTextChunk("tEXt", profileKey, rawProfileText("exif", exifTiff("    :  :     :  :  "))) +
                     pngChunk("eXIf", exif)),
       "8x8" + taken, false},
      {"PNG zTXt profile", kPng, png(8, 8, pngTextChunk("zTXt", profileKey, zlibPacked(profile)) + idat), "8x8" + taken, true},
      {"PNG compressed iTXt profile", kPng, png(8, 8, pngTextChunk("iTXt", profileKey, zlibPacked(profile), true)),
       "8x8" + taken, true},
      {"PNG zTXt profile broken", kPng, png(8, 8, pngTextChunk("zTXt", profileKey, profile)), "8x8", false},
      {"JPEG XL brob Exif after the codestream", kJxl,
       jxlContainer(codestream + box("brob", "Exif" + brotliPacked(be(0, 4) + exif))), "30x20" + taken, true},
      {"JPEG XL brob Exif before the codestream, header at an offset", kJxl,
       jxlContainer(box("brob", "Exif" + brotliPacked(be(6, 4) + withName)) + box("jxlp", be(0, 4) + jxlCodestream(30, 20))),
       "30x20" + taken, true},
      {"JPEG XL brob of another type", kJxl, jxlContainer(codestream + box("brob", "xml " + brotliPacked(be(0, 4) + exif))),
       "30x20", true},
      {"JPEG XL brob broken", kJxl, jxlContainer(codestream + box("brob", "Exif" + exif)), "30x20", false},
      {"HEIF Exif item at its TIFF header", kHeif, heif(bareItem), "4000x3000" + taken, false},
      {"HEIF Exif item at its little-endian TIFF header", kHeif, heif(bareLittle), "4000x3000" + taken, false},
      {"HEIF Exif item at Exif\\0\\0", kHeif, heif(namedItem), "4000x3000" + taken, false},
      {"MRW TTW block", kRaw, mrw(exif), "0x0" + taken, false},
      {"MRW without TTW", kRaw, mrw("").replace(20 + 24, 4, std::string("\0XYZ", 4)), "0x0", false},
  };
  // The skip is reported after the loop and not at the first compressed row, because GTEST_SKIP
  // leaves the test and the uncompressed rows would never run.
  bool skipped = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.packed && !packersBuilt()) {
      skipped = true;
      continue;
    }
    EXPECT_EQ(outcome(c.reader, c.data, true), c.expected);
  }
  if (skipped) GTEST_SKIP() << "built without zlib or Brotli: the compressed cases were not run";
}

// Every container hands its Exif block on whole: the facts of IFD0, the
// Exif IFD and the GPS IFD all come through, in both byte orders.
TEST(HeaderReaders, ExifFactsFromEachContainersBlock) {
  // Type 2 is Exif's text type, whose count includes the closing NUL.
  const auto ascii = [](uint16_t tag, std::string text) { return ExifField{tag, 2, {}, text + '\0'}; };
  // The make is appended to the given entries, so the TIFF row can put its width (256) and height
  // (257) first and still have ascending tags.
  const auto block = [&](bool little, std::vector<ExifField> ifd0 = {}) {
    ifd0.push_back(ascii(0x010F, "OM Digital Solutions"));
    // GPS tags 1 and 3 are the references, 2 and 4 the degrees, minutes and seconds as fractions.
    // 33 + 52/60 is 33.866667, negative for "S"; 151 + 12/60 + 36/3600 is 151.21.
    return exifBlock(little, ifd0, {ascii(0x9003, "2024:07:14 09:05:03"), ascii(0xA434, "M.12-40mm F2.8")},
                     {ascii(1, "S"), {2, 5, {33, 1, 52, 1, 0, 1}}, ascii(3, "E"), {4, 5, {151, 1, 12, 1, 36, 1}}});
  };
  const std::string expected =
      "date=2024-07-14_09:05:03 make=OM Digital Solutions lens=M.12-40mm F2.8 lat=-33.866667 lon=151.210000";
  // The numbers inside a block follow its own byte order, whatever order the container uses, so a
  // reader that passed on the container's order would fail one of the two rounds.
  for (const bool little : {false, true}) {
    const std::string exif = block(little);
    const std::string withName = "Exif" + std::string(2, '\0') + exif;
    HeifSpec heifItem = phoneHeif();
    heifItem.exif = be(6, 4) + withName;
    const struct {
      const char* name;
      const Reader& reader;
      std::string data;
      bool packed;
    } cases[] = {
        {"JPEG APP1", kJpeg, withSegmentsAfterStart(makeJpeg(), jpegSegment(0xE1, withName)), false},
        {"PNG eXIf", kPng, png(8, 8, pngChunk("eXIf", exif)), false},
        {"PNG text profile", kPng, png(8, 8, pngTextChunk("tEXt", "Raw profile type exif", rawProfileText("exif", exif))),
         false},
        {"WebP EXIF", kWebp, webp(webpVp8x(9, 9, 0x08) + webpVp8(9, 9) + riffChunk("EXIF", withName)), false},
        {"TIFF IFD0", kTiff, block(little, {{256, 3, {7}}, {257, 3, {5}}}), false},
        {"HEIF Exif item", kHeif, heif(heifItem), false},
        {"JPEG XL Exif box", kJxl, jxlContainer(box("jxlc", jxlCodestream(30, 20)) + box("Exif", be(0, 4) + exif)), false},
        {"JPEG XL brob Exif", kJxl,
         jxlContainer(box("jxlc", jxlCodestream(30, 20)) + box("brob", "Exif" + brotliPacked(be(0, 4) + exif))), true},
        {"MRW TTW block", kRaw, mrw(exif), false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (little ? ", little-endian" : ", big-endian"));
      // Passed over without a skip message; the rows that need no packer still run.
      if (c.packed && !packersBuilt()) continue;
      MemoryByteSource source(c.data);
      HeaderBytes bytes(source);
      TExifFacts facts;
      // The size is ignored here, as other tests check it. Passing a TExifFacts pointer asks for
      // the whole set of facts and not just the date.
      c.reader(bytes, &facts);
      EXPECT_EQ(factsText(facts), expected);
    }
  }
}

// What a compressed block unpacks to is cut off at its limit, the
// compressed bytes are read only as far as that takes, and the Brotli
// decoder's memory is bounded.
TEST(UnpackRange, BoundedOutputInputAndMemory) {
  if (!packersBuilt()) GTEST_SKIP() << "built without zlib or Brotli";
  // Zeros compress extremely well, so a few kilobytes stand for 4 MiB; an unpacker without an
  // output limit would produce all of it.
  const std::string zeros(size_t{4} << 20, '\0');
  const std::string zlibBomb = zlibPacked(zeros);
  const std::string brotliBomb = brotliPacked(zeros);
  // 9 MiB is more than 2^23 bytes, so a window narrowed to fit the data still has to be the 16 MiB
  // one.
  std::string noise(size_t{9} << 20, '\0');  // the encoder narrows its window to the data
  // A fixed seed gives the same noise in each run. The top byte is used because the low bits of
  // such a generator repeat after few steps, which would make the data compressible.
  uint32_t state = 1;
  for (char& c : noise) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  // Blocks before the last in a 16 MiB window: the decoder asks for all of
  // it. In the usual 4 MiB window they unpack.
  const std::string wideWindow = brotliPacked(noise, 24);
  const std::string usualWindow = brotliPacked(noise, 22);
  const std::string text = "a text that is long enough to be cut in the middle of its compressed stream";
  std::string repeated;
  // The number after each copy makes the copies differ, so the prefix check below would notice one
  // lost or out of order.
  for (int n = 0; n < 40; ++n) repeated += text + std::to_string(n);
  // Cut in the compressed bytes and not in the text, so the stream breaks off without its end
  // mark.
  const std::string half = zlibPacked(repeated).substr(0, zlibPacked(repeated).size() / 2);

  // The noise barely shrinks, so 100,000 bytes of output need about as many of input, with three
  // blocks of 4096 allowed on top. The wide-window row must give nothing and stop within its first
  // 4096 bytes, which shows that the window is judged before the data are read.
  const struct {
    const char* name;
    std::string data;
    Packing packing;
    size_t limit;
    size_t size;        // what it unpacks to
    uint64_t readMax;   // the bytes it may read
  } cases[] = {
      {"zlib, 4 MiB of zeros", zlibBomb, Packing::zlib, kUnpackedMax, kUnpackedMax, 2 * 4096},
      {"Brotli, 4 MiB of zeros", brotliBomb, Packing::brotli, kUnpackedMax, kUnpackedMax, brotliBomb.size()},
      {"Brotli, noise in a 16 MiB window", wideWindow, Packing::brotli, kUnpackedMax, 0, 4096},
      {"Brotli, noise in a 4 MiB window", usualWindow, Packing::brotli, 100000, 100000, 100000 + 3 * 4096},
      {"stored", repeated, Packing::stored, 100, 100, 4096},
      {"zlib, garbage", repeated, Packing::zlib, kUnpackedMax, 0, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource source(c.data);
    HeaderBytes bytes(source);
    EXPECT_EQ(unpackRange(bytes, 0, c.data.size(), c.packing, c.limit).size(), c.size);
    // Output alone would not show an unpacker that reads the whole input and throws the rest away,
    // so the bytes taken from the source are checked too.
    EXPECT_LE(bytes.bytesRead(), c.readMax);
  }
  // A stream cut off gives what it held until then.
  MemoryByteSource source(half);
  HeaderBytes bytes(source);
  // The range claims to run to the largest 64-bit position, so the end of the data is what stops
  // the reading.
  const std::string prefix = unpackRange(bytes, 0, UINT64_MAX, Packing::zlib);
  // More than one copy of the text has to come out; an empty prefix would pass the comparison
  // below without proving anything.
  EXPECT_GT(prefix.size(), text.size());
  EXPECT_EQ(repeated.substr(0, prefix.size()), prefix);
}

TEST(ExifCaptureDate, BrokenOrBlankBlocksGiveNothing) {
  // A valid block, which the first row cuts and the end of the test reads whole. This shows that
  // the rows fail for their defects and not because such blocks are refused altogether.
  const std::string good = exifTiff("2001:02:03 04:05:06");
  // The rows break the block at different depths: the header, the pointer to the Exif IFD, the
  // date's bytes and the date's meaning. None may throw or give a partial date.
  const struct {
    const char* name;
    std::string block;
  } cases[] = {
      {"cut inside the date", good.substr(0, good.size() - 8)},
      {"blank date", exifTiff("    :  :     :  :  ")},
      {"zeros", exifTiff("0000:00:00 00:00:00")},
      {"month 13", exifTiff("2001:13:03 04:05:06")},
      {"not TIFF", "XX*\0\0\0\0\x08"},
      {"Exif IFD points past the end", tiff(false, {{{0x8769, 4, 1, 0x7FFFFFF0}}})},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(readExifCaptureDate(reinterpret_cast<const uint8_t*>(c.block.data()), c.block.size()));
  }
  const std::optional<TFileTime> date = readExifCaptureDate(reinterpret_cast<const uint8_t*>(good.data()), good.size());
  // ASSERT, because the lines below dereference the date.
  ASSERT_TRUE(date);
  EXPECT_EQ(date->year, 2001);
  EXPECT_EQ(date->second, 6);  // the camera's own second, odd or even
}

// A date the calendar does not have leaves the column empty; the last day
// of each month, and 29 February of a leap year, stay.
TEST(ExifCaptureDate, OnlyDatesTheCalendarHasAreTaken) {
  // 1900 is no leap year, being divisible by 100 but not by 400, while 2000 is one. Hour 24,
  // minute 60 and second 60 are refused, so a leap second counts as no date.
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"2005:02:31 12:00:00", false}, {"2005:04:31 12:00:00", false}, {"2005:02:29 12:00:00", false},
      {"1900:02:29 12:00:00", false}, {"2004:02:30 12:00:00", false}, {"2004:04:31 12:00:00", false},
      {"2005:13:01 12:00:00", false}, {"2005:06:00 12:00:00", false},
      {"2005:06:19 24:00:00", false}, {"2005:06:19 12:60:00", false}, {"2005:06:19 12:00:60", false},
      {"2004:02:29 12:00:00", true},  {"2000:02:29 00:00:00", true},  {"2005:02:28 23:59:59", true},
      {"2005:04:30 12:00:00", true},  {"2005:12:31 12:00:00", true},  {"2005:01:31 12:00:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string block = exifTiff(c.text);
    const std::optional<TFileTime> date =
        readExifCaptureDate(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    // ASSERT ends the test on a mismatch; otherwise a row that expects a date but got none would
    // go on to dereference an empty optional.
    ASSERT_EQ(date.has_value(), c.taken);
    if (!c.taken) continue;
    // 19 characters and the NUL fill this exactly. Written back in Exif's own form, the date must
    // equal the input, which checks all six fields at once.
    char text[20];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", static_cast<int>(date->year), date->month, date->day,
                  date->hour, date->minute, date->second);
    EXPECT_STREQ(text, c.text);
  }
}

// Each case in both byte orders; the capture date alone must come out as
// readExifFacts gives it.
TEST(ExifFacts, EachFieldAsTheBlockStatesItOrAbsent) {
  const auto ascii = [](uint16_t tag, std::string text) { return ExifField{tag, 2, {}, text + '\0'}; };
  // The parts are pairs of numerator and denominator: degrees, minutes, seconds.
  const auto degrees = [](uint16_t tag, std::vector<uint32_t> parts) { return ExifField{tag, 5, std::move(parts)}; };
  const ExifField date = ascii(0x9003, "2024:07:14 09:05:03");
  const ExifField north = ascii(1, "N"), south = ascii(1, "S"), east = ascii(3, "E"), west = ascii(3, "W");
  // 48 + 51/60 + 29.64/3600 is 48.858233; the seconds are given in hundredths, as 2964 over 100.
  const ExifField paris = degrees(2, {48, 1, 51, 1, 2964, 100}), lat0 = degrees(2, {0, 1, 0, 1, 0, 1});
  const ExifField eiffel = degrees(4, {2, 1, 17, 1, 4020, 100});
  const std::string longMake(65536, 'A');
  // The first byte of the é is the 255th and its second the 256th. Cutting at 255 would leave half
  // a character, so the kept text has to end at 254.
  const std::string cutInSequence = std::string(254, 'a') + "\xC3\xA9";  // é across the 255th byte
  // A position stands or falls as a whole: a bad part, a lost reference or one coordinate without
  // the other drops both latitude and longitude, while the altitude is judged by itself. Limits
  // are inclusive, so 90 degrees pass and 90 degrees and one second don't. In the last row the GPS
  // pointer holds 8, where the first IFD lies, and its position tags must not be taken for GPS
  // ones.
  const struct {
    const char* name;
    std::vector<ExifField> ifd0, exif, gps;
    std::string expected;
  } cases[] = {
      {"a camera's whole set",
       {ascii(0x010F, "Canon"), ascii(0x0110, "Canon EOS R5"), {0x0112, 3, {6}}},
       {date, ascii(0x9011, "+02:00"), ascii(0xA434, "RF24-105mm F4 L IS USM")},
       {north, paris, east, eiffel, {5, 1, {0}}, {6, 5, {35, 1}}},
       "date=2024-07-14_09:05:03 offset=+02:00 make=Canon model=Canon EOS R5 lens=RF24-105mm F4 L IS USM turn=6 "
       "lat=48.858233 lon=2.294500 alt=35.000000"},
      {"no Exif or GPS IFD", {ascii(0x010F, "FUJIFILM")}, {}, {}, "make=FUJIFILM"},
      {"the date alone", {}, {date}, {}, "date=2024-07-14_09:05:03"},
      {"south, west, below the sea", {}, {},
       {south, degrees(2, {33, 1, 52, 1, 0, 1}), west, degrees(4, {70, 1, 30, 1, 0, 1}), {5, 1, {1}}, {6, 5, {4305, 10}}},
       "lat=-33.866667 lon=-70.500000 alt=-430.500000"},
      {"the poles and the date line", {}, {}, {south, degrees(2, {90, 1, 0, 1, 0, 1}), west, degrees(4, {180, 1, 0, 1, 0, 1})},
       "lat=-90.000000 lon=-180.000000"},
      {"decimal degrees, no minutes", {}, {}, {north, degrees(2, {488583, 10000, 0, 1, 0, 1}), east, eiffel},
       "lat=48.858300 lon=2.294500"},
      {"south of 0 is 0", {}, {}, {south, lat0, west, degrees(4, {0, 1, 0, 1, 0, 1})}, "lat=0.000000 lon=0.000000"},
      {"no altitude reference: above", {}, {}, {{6, 5, {12, 1}}}, "alt=12.000000"},
      {"altitude reference 2", {}, {}, {{5, 1, {2}}, {6, 5, {12, 1}}}, ""},
      {"altitude over 0", {}, {}, {{5, 1, {0}}, {6, 5, {12, 0}}}, ""},
      {"seconds over 0", {}, {}, {north, degrees(2, {48, 1, 51, 1, 2964, 0}), east, eiffel, {6, 5, {7, 2}}},
       "alt=3.500000"},
      {"degrees over 0", {}, {}, {north, paris, east, degrees(4, {2, 0, 17, 1, 40, 1})}, ""},
      {"minutes 0 over 0", {}, {}, {north, degrees(2, {48, 1, 0, 0, 0, 1}), east, eiffel}, ""},
      {"latitude 91", {}, {}, {north, degrees(2, {91, 1, 0, 1, 0, 1}), east, eiffel}, ""},
      {"latitude 90 and a second", {}, {}, {north, degrees(2, {90, 1, 0, 1, 1, 1}), east, eiffel}, ""},
      {"longitude 181", {}, {}, {north, paris, east, degrees(4, {181, 1, 0, 1, 0, 1})}, ""},
      {"60 minutes", {}, {}, {north, degrees(2, {48, 1, 60, 1, 0, 1}), east, eiffel}, ""},
      {"60 seconds", {}, {}, {north, degrees(2, {48, 1, 51, 1, 60, 1}), east, eiffel}, ""},
      {"largest numbers", {}, {}, {north, degrees(2, {0xFFFFFFFF, 1, 0, 1, 0, 1}), east, eiffel, {6, 5, {0xFFFFFFFF, 1}}},
       "alt=4294967295.000000"},
      {"no latitude reference", {}, {}, {paris, east, eiffel}, ""},
      {"reference X", {}, {}, {ascii(1, "X"), paris, east, eiffel}, ""},
      {"references in lower case", {}, {}, {ascii(1, "s"), paris, ascii(3, "w"), eiffel}, "lat=-48.858233 lon=-2.294500"},
      {"no longitude", {}, {}, {north, paris, {6, 5, {5, 1}}}, "alt=5.000000"},
      {"two degrees only", {}, {}, {north, degrees(2, {48, 1, 51, 1}), east, eiffel}, ""},
      {"signed rationals", {}, {}, {north, {2, 10, {48, 1, 51, 1, 0, 1}}, east, eiffel}, ""},
      {"orientation 0", {{0x0112, 3, {0}}}, {}, {}, ""},
      {"orientation 9", {{0x0112, 3, {9}}}, {}, {}, ""},
      {"orientation 1 and 8", {{0x0112, 3, {1}}}, {{0x0112, 3, {8}}}, {}, "turn=1"},
      {"texts without a NUL", {{0x010F, 2, {}, "Sony"}, {0x0110, 2, {}, "ILCE-7M4"}}, {}, {},
       "make=Sony model=ILCE-7M4"},
      {"text up to its first NUL", {{0x010F, 2, {}, std::string("NIKON\0junk", 10)}}, {}, {}, "make=NIKON"},
      {"empty texts", {ascii(0x010F, ""), {0x0110, 2, {}, "", 0}}, {ascii(0xA434, "")}, {}, ""},
      {"invalid UTF-8 kept", {ascii(0x010F, "\xFF\xFE\xC3")}, {}, {}, "make=\xFF\xFE\xC3"},
      {"UTF-8 and undefined texts", {{0x010F, 129, {}, "Kodak\xC3\xA9"}, {0x0110, 7, {}, "DC 40"}}, {}, {},
       "make=Kodak\xC3\xA9 model=DC 40"},
      {"a 64 KiB make", {{0x010F, 2, {}, longMake}}, {}, {}, "make=" + longMake.substr(0, 255)},
      {"a cut leaves no half sequence", {{0x0110, 2, {}, cutInSequence + "b"}}, {}, {}, "model=" + std::string(254, 'a')},
      {"a text past the end", {{0x010F, 2, {}, "Leica", 4000}}, {}, {}, ""},
      {"offsets", {}, {ascii(0x9011, "-05:30")}, {}, "offset=-05:30"},
      {"blank offset", {}, {ascii(0x9011, "   :  ")}, {}, ""},
      {"offset of one digit", {}, {ascii(0x9011, "+2:00")}, {}, ""},
      {"offset of 15 hours", {}, {ascii(0x9011, "+15:00")}, {}, ""},
      {"IFD0's date wins", {ascii(0x9003, "2001:02:03 04:05:06")}, {date}, {}, "date=2001-02-03_04:05:06"},
      {"a blank IFD0 date", {ascii(0x9003, "    :  :     :  :  ")}, {date}, {}, "date=2024-07-14_09:05:03"},
      {"a GPS IFD that is IFD0", {ascii(0x010F, "Ricoh"), north, paris, east, eiffel, {0x8825, 4, {8}}}, {}, {},
       "make=Ricoh"},
  };
  for (const auto& c : cases) {
    // The same fields are written in both byte orders and must give the same line.
    for (const bool little : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (little ? ", little-endian" : ", big-endian"));
      const std::string block = exifBlock(little, c.ifd0, c.exif, c.gps);
      const auto* data = reinterpret_cast<const uint8_t*>(block.data());
      const TExifFacts facts = readExifFacts(data, block.size());
      EXPECT_EQ(factsText(facts), c.expected);
      const std::optional<TFileTime> alone = readExifCaptureDate(data, block.size());
      // Once both sides agree that there is a date, the dereference of facts.Captured below is
      // sound.
      ASSERT_EQ(alone.has_value(), facts.Captured.has_value());
      if (alone) {
        EXPECT_EQ(dateText(*alone), dateText(*facts.Captured));
      }
    }
  }
}

// A long text costs the bytes kept, not the bytes it claims; the GPS IFD is
// read only when the facts are asked for.
TEST(ExifFacts, ReadsNoMoreThanItKeeps) {
  // Three blocks of filler after the make push the GPS values out of the block that holds the
  // IFDs, so reading them shows up in the byte count.
  const std::string far(3 * HeaderBytes::kBlockSize, 'x');
  const std::string block = exifBlock(true, {{0x010F, 2, {}, "Pentax" + far}}, {},
                                      {{2, 5, {1, 1, 0, 1, 0, 1}}, {1, 2, {}, "N" + far}});
  MemoryByteSource source(block);
  HeaderBytes bytes(source);
  const TExifFacts facts = readExifFacts(bytes, 0);
  // The make claims over three blocks of text, yet no more than the limit is kept.
  EXPECT_EQ(facts.Make->size(), kExifTextMax);
  // The IFDs with the make, then the latitude with its reference.
  EXPECT_EQ(bytes.bytesRead(), 2 * HeaderBytes::kBlockSize);
  // A new source and HeaderBytes, so the count starts from 0 and holds nothing from the first
  // reading.
  MemoryByteSource again(block);
  HeaderBytes dateOnly(again);
  // The block has no date, so the search looks at everything a date could be in and still must
  // stay within the first block.
  EXPECT_FALSE(readExifCaptureDate(dateOnly, 0));
  EXPECT_EQ(dateOnly.bytesRead(), HeaderBytes::kBlockSize);
}

// Readers stop at their budget, however the data loop or grow.
TEST(HeaderReaders, LoopsAndHugeFilesStayWithinTheReadBudget) {
  // An IFD whose next IFD is itself.
  std::string loop = tiff(true, {{{254, 4, 1, 1}, {256, 3, 1, 9}, {257, 3, 1, 9}}});
  // The next-IFD offset comes after the three entries, at 8 + 2 + 36 = 46. Writing 8 there points
  // the IFD back at itself.
  loop.replace(8 + 2 + 3 * 12, 4, le(8, 4));
  EXPECT_EQ(outcome(kTiff, loop), "9x9");
  // A reduced image whose SubIFDs entry promises four billion offsets.
  EXPECT_EQ(outcome(kTiff, tiff(true, {{{254, 4, 1, 1}, {256, 3, 1, 9}, {257, 3, 1, 9}, {330, 4, 0xFFFFFFFF, 0x7FFFFFF0}}})),
            "9x9");

  // A PNG of 300,000 empty chunks before its eXIf: the walk gives up.
  std::string chunks;
  // An empty chunk is 12 bytes of length, type and checksum, so this makes 3.6 million bytes in
  // which each chunk header has to be looked at to find the next.
  for (int n = 0; n < 300000; ++n) chunks += pngChunk("tEXt", "");
  const std::string many = png(5, 5, chunks + pngChunk("eXIf", exifTiff("2024:07:14 09:05:03")));
  MemoryByteSource source(many);
  // Sits between the memory and HeaderBytes and counts what is really taken from the source,
  // independently of HeaderBytes' own count.
  CountingByteSource counted(source);
  HeaderBytes bytes(counted);
  std::optional<TFileTime> captured;
  // The size was known before the walk began, so running out of budget costs the date and not the
  // result.
  EXPECT_EQ(ReadPngSize(bytes, &captured).Width, 5);
  EXPECT_FALSE(captured);
  EXPECT_LE(counted.bytesRead, kHeaderReadBudget);
}

// Gives at most `chunk` bytes a read, as a pipe or a share may, and counts
// the reads.
class ShortReads final : public ByteSource {
 public:
  ShortReads(const std::string& data, size_t chunk) : inner_(data), chunk_(chunk) {}
  // Passes on the smaller of the two sizes. The call is counted first, so a read that merely finds
  // the end of the data counts as well.
  int64_t read(void* buffer, size_t size) noexcept override {
    ++reads;
    return inner_.read(buffer, size < chunk_ ? size : chunk_);
  }
  bool skip(uint64_t count) noexcept override { return inner_.skip(count); }
  bool seek(uint64_t position) noexcept override { return inner_.seek(position); }
  int reads = 0;

 private:
  MemoryByteSource inner_;
  size_t chunk_;
};

// A block holds the same bytes however few each read gives, so the budget
// ends at the same field: a TIFF whose fields send every lookup to another
// block reads as far with short reads as with whole ones.
TEST(HeaderBytes, ShortReadsFillTheSameBlocksAndSpendTheSameBudget) {
  // A TIFF mark and then zeros; the test calls view() directly, so only the length and the
  // positions matter.
  std::string far(40000, '\0');
  std::memcpy(&far[0], "II*\0", 4);
  auto lookups = [&](size_t chunk) {
    ShortReads source(far, chunk);
    // A small budget, so that the loop below runs into it soon.
    HeaderBytes bytes(source, 64 * 1024);
    int viewed = 0;
    // Even steps look near the start and odd ones near 36000: 0, 35999, 2, 35997 and so on. The
    // jumps make blocks be read again, which spends the budget, and the loop ends at the first
    // null.
    for (uint64_t at = 0; bytes.view(at % 2 == 0 ? at : 36000 - at, 8) != nullptr; ++at) ++viewed;
    return std::make_pair(viewed, bytes.bytesRead());
  };
  // Reads of up to 1 MiB exceed the 40,000 bytes there are, so this run is the measure without
  // short reads.
  const auto whole = lookups(1 << 20);
  EXPECT_EQ(whole.second, 64u * 1024);
  for (const size_t chunk : {1, 3, 7, 4095}) {
    SCOPED_TRACE(chunk);
    // Both the number of successful lookups and the bytes spent must match. Counting by reads
    // instead of by bytes would differ here.
    EXPECT_EQ(lookups(chunk), whole);
  }

  // Where the data's length is known, the block that reaches it is not
  // followed by a read that would only find the end.
  const std::string small(2000, 'x');
  ShortReads unknown(small, 1 << 20);
  HeaderBytes open(unknown);
  const uint8_t* start = nullptr;
  EXPECT_EQ(open.start(start), 2000u);
  // The first read gives all 2000 bytes, and a second is needed to learn that nothing follows.
  EXPECT_EQ(unknown.reads, 2);
  ShortReads listed(small, 1 << 20);
  // With the length given, 2000 bytes are known to be the whole, so one read is enough.
  HeaderBytes known(listed, kHeaderReadBudget, false, small.size());
  EXPECT_EQ(known.start(start), 2000u);
  EXPECT_EQ(listed.reads, 1);
  // A file that grew since it was listed still gives what a field needs.
  ShortReads grown(small, 1 << 20);
  HeaderBytes stale(grown, kHeaderReadBudget, false, 1000);
  // The stated length is 1000, but bytes 1500 to 1507 exist and must be reachable: the length
  // saves a read and is no limit.
  EXPECT_NE(stale.view(1500, 8), nullptr);
}

// A count that promises more entries than the bytes hold costs the bytes
// read and no more: the fields looked up stay in step with them, whatever
// the count says, and the reader gives its error or its usual result.
TEST(HeaderReaders, CountsBeyondTheirBytesCostOnlyTheBytesRead) {
  const std::string taken = " taken 2024-07-14 09:05:03";
  // The paired rows show what a long walk costs. With 100 empty chunks the date after them is
  // found; with 70,000 it is given up and the size stays. JPEG XL is different, because its size
  // itself lies behind the boxes, so giving up there is an error. 65,535 items of 65,535 extents
  // would be over four billion steps if the counts were believed.
  const struct {
    const char* name;
    const Reader& reader;
    std::string data;
    std::string expected;
  } cases[] = {
      {"HEIF iloc of 65,535 items of 65,535 empty extents", kHeif, heifEmptyExtents(65535, 65535), "640x480"},
      {"HEIF counts of billions, grid data past the end", kHeif, heifHugeCounts(), "640x480"},
      {"TIFF IFDs each the other's next and sub-IFD", kTiff, tiffIfdCycle(), "9x9"},
      {"TIFF entry count beyond the file", kTiff, tiffEntryCount(), "TIFF error: the first IFD can't be read"},
      {"PNG of 100 empty chunks", kPng, pngManyChunks(100), "5x5" + taken},
      {"PNG of 70,000 empty chunks", kPng, pngManyChunks(70000), "5x5"},
      {"WebP of 100 empty chunks", kWebp, webpManyChunks(100), "9x9" + taken},
      {"WebP of 70,000 empty chunks", kWebp, webpManyChunks(70000), "9x9"},
      {"JPEG XL of 100 empty boxes", kJxl, jxlManyBoxes(100), "256x256"},
      {"JPEG XL of 2,000 empty boxes", kJxl, jxlManyBoxes(2000), "JPEG XL error: no codestream box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource source(c.data);
    CountingByteSource counted(source);
    // Kept by the test and not by outcome(), so that its counters can be read after the reader is
    // done.
    HeaderBytes bytes(counted);
    EXPECT_EQ(outcome(c.reader, bytes, true), c.expected);
    EXPECT_LE(counted.bytesRead, kHeaderReadBudget);
    // Bounds the work and not just the reading: a loop that keeps asking for bytes already held
    // reads nothing more, but its lookups would soon pass the bytes read. 1024 is the allowance
    // for small files.
    EXPECT_LE(bytes.lookups(), bytes.bytesRead() + 1024);
  }

  // The CR3 walk to the Exif block past 20,000 uuid boxes of another vendor.
  // Bytes in memory don't go to the raw library: only the walk counts.
  const std::string cr3 = cr3ManyBoxes(20000);
  MemoryByteSource source(cr3);
  HeaderBytes bytes(source);
  std::optional<TFileTime> captured;
  // The returned size is of no interest; the call is made for the walk, whose lookups are checked
  // below.
  ReadRawSize(bytes, nullptr, cr3.size(), &captured);
  // The walk must give up before it reaches the Exif block, and do so without an exception.
  EXPECT_FALSE(captured);
  EXPECT_LE(bytes.lookups(), bytes.bytesRead() + 1024);
}

}  // namespace
}  // namespace orvelta
