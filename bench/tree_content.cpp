/*
 * Builds the contents of sample picture, raw, media and text files as FileImage values: a total
 * size and pieces of bytes at their offsets, with the long stretches of image data left without a
 * piece. The constructor runs libjpeg once for the thumbnails and the frame tables, which the
 * const methods then share unchanged. JPEG files pass from jpeg to appendFrame, while the other
 * formats write their headers directly through the small byte-order helpers. Variation comes from
 * the caller's Random, so the order of the draws decides the bytes. Sizes passed in must cover the
 * fixed headers and trailers, because the remaining lengths are found by unsigned subtraction.
 */
#include "tree_content.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <jpeglib.h>

namespace orvelta::bench {
namespace {

// The second byte of a JPEG marker follows 0xFF. SOF0 is the baseline frame header that holds the
// picture size, and APP1 is the segment that carries Exif.
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kSof0 = 0xC0;
constexpr uint8_t kApp1 = 0xE1;

// Only the low 16 bits are written, so 0x12345678 appends 56 78; a caller has to check the range
// where it matters.
void put16be(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put32be(std::vector<uint8_t>& out, uint32_t v) {
  put16be(out, v >> 16);
  put16be(out, v & 0xFFFF);
}

// Low byte first, as the TIFF "II" order, BMP and RIFF need it: 42 becomes 2A 00.
void put16le(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32le(std::vector<uint8_t>& out, uint32_t v) {
  put16le(out, v & 0xFFFF);
  put16le(out, v >> 16);
}

// A plain literal is cut at its first NUL on the way to std::string, so text with NULs inside must
// be passed with an explicit length.
void put(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Ends the whole process, so callers need no error path after it and no partly built image gets
// out.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "make_tree: %s\n", what);
  std::exit(1);
}

// A small colour picture compressed by libjpeg: a gradient with a band whose
// place depends on `pattern`, so the thumbnails differ.
std::vector<uint8_t> compressPicture(int width, int height, int pattern) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before the create call, which already reports through it.
  // The standard one exits on a fatal error, hence no result checks below.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself and enlarges it as needed; it then
  // belongs to this function and is released with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before this call; the quality and the
  // JFIF switch come after it, or they would be overwritten.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 80, TRUE);
  // Without the JFIF segment the tables follow SOI directly, which lets jpeg put its Exif segment
  // in front of them.
  cinfo.write_JFIF_header = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      // Diagonal bands 12 wide that repeat every 60 steps of x + y. For pattern 0 the first covers
      // sums 0 to 11; pattern 1 shifts the bands by 17, so one covers 43 to 54.
      const bool band = ((x + y + pattern * 17) / 12) % 5 == 0;
      row[static_cast<size_t>(x) * 3 + 0] = static_cast<JSAMPLE>((x * 255) / width);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(band ? 230 : (y * 255) / height);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<JSAMPLE>((pattern * 60 + x + y) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Finishing flushes the last bytes and sets buffer and size, so the copy has to come after it
  // and before the free.
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// The "YYYY:MM:DD HH:MM:SS" form of the Exif dates, NUL ended (20 bytes).
std::string exifDate(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm broken{};
  // UTC, so the text does not depend on the machine's time zone: 0 gives 1970:01:01 00:00:00.
  gmtime_r(&t, &broken);
  char text[96];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", broken.tm_year + 1900, broken.tm_mon + 1,
                broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec);
  // 19 characters and the NUL make the count of 20 that the date entries declare, which holds for
  // four-digit years.
  return std::string(text, 19) + '\0';
}

// A little-endian TIFF IFD entry; `value` is the value itself when it fits
// in four bytes, else the offset of it.
void putEntry(std::vector<uint8_t>& out, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  // An entry takes 12 bytes, and the offset sums of the callers count on that. A single SHORT
  // fills the first two value bytes; two SHORTs come packed in value, the first in the low half.
  put16le(out, tag);
  put16le(out, type);
  put32le(out, count);
  if (type == 3 && count == 1) {
    put16le(out, value);
    put16le(out, 0);
  } else {
    put32le(out, value);
  }
}

// TIFF field types, which set the unit of count: one byte for ASCII and UNDEFINED, two for SHORT,
// four for LONG and eight for RATIONAL.
constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;
constexpr uint16_t kUndefined = 7;

// The CRC that PNG chunks use, worked out bit by bit from the lowest. The subtraction yields a
// mask of all ones when the low bit is set and zero otherwise, so the polynomial is applied
// without a branch.
uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

// The multiplier is odd, so different indexes under one seed never give the same start value. The
// result depends on the arguments alone, so files can be made in any order.
uint64_t mixSeed(uint64_t seed, uint64_t index) {
  Random random(seed ^ (index * 0xD1B54A32D192ED03ULL));
  return random.next();
}

ContentMaker::ContentMaker() {
  for (int pattern = 0; pattern < 4; ++pattern) thumbnails_.push_back(compressPicture(160, 120, pattern));

  // The tables of a colour baseline frame as libjpeg writes them, from just
  // after SOI to the end of the scan header.
  const std::vector<uint8_t> frame = compressPicture(64, 48, 0);
  // The walk below starts at offset 2, which is right only when SOI opens the data.
  if (frame.size() < 4 || frame[0] != kMarker || frame[1] != kSoi) fail("libjpeg wrote no SOI");
  size_t i = 2;
  bool sof = false;
  for (;;) {
    if (i + 4 > frame.size() || frame[i] != kMarker) fail("unexpected libjpeg output");
    const uint8_t marker = frame[i + 1];
    // The length counts its own two bytes but not the marker, hence the step of 2 + length further
    // down.
    const size_t length = (static_cast<size_t>(frame[i + 2]) << 8) | frame[i + 3];
    if (marker == kSof0) {
      // Kept relative to frameTables_, which leaves out the two SOI bytes; a frame header at 100
      // in the libjpeg output is stored as 98.
      sofOffset_ = i - 2;
      sof = true;
    }
    i += 2 + length;
    // Tested after the step, so the scan header itself is included and the compressed data behind
    // it is not.
    if (marker == kSos) break;
  }
  if (!sof) fail("libjpeg wrote no SOF0");
  // The 64 x 48 size in these tables is only a placeholder: appendFrame overwrites it in its own
  // copy.
  frameTables_.assign(frame.begin() + 2, frame.begin() + static_cast<std::ptrdiff_t>(i));
}

FileImage ContentMaker::jpeg(const JpegShape& shape, Random& random) const {
  // Without Exif the frame follows SOI at offset 2, and no random number is spent on a thumbnail.
  if (shape.exifBytes == 0) {
    FileImage image;
    image.pieces.push_back({0, {kMarker, kSoi}});
    return appendFrame(std::move(image), 2, shape, random);
  }
  const std::vector<uint8_t>& thumbnail = thumbnails_[random.next() % thumbnails_.size()];
  const std::string date = exifDate(shape.time);
  // The NUL belongs to the stored value and to the entry's count, so a make of five letters counts
  // 6.
  const std::string make = shape.make + '\0';
  const std::string model = shape.model + '\0';

  // TIFF offsets count from the "II" header. Layout: header, IFD0 (8
  // entries), Exif IFD (4), IFD1 (3), the values too long to sit inline,
  // the maker note, and the thumbnail closing the segment.
  const uint32_t ifd0 = 8;
  // An IFD takes a two-byte count, 12 bytes per entry and a four-byte link. This puts the Exif IFD
  // at 110, IFD1 at 164 and the first long value at 206. The entry counts here must match those
  // written below.
  const uint32_t exifIfd = ifd0 + 2 + 8 * 12 + 4;
  const uint32_t ifd1 = exifIfd + 2 + 4 * 12 + 4;
  uint32_t data = ifd1 + 2 + 3 * 12 + 4;
  const uint32_t makeAt = data;
  data += static_cast<uint32_t>(make.size());
  const uint32_t modelAt = data;
  data += static_cast<uint32_t>(model.size());
  const uint32_t dateAt = data;
  data += 20;
  const uint32_t originalAt = data;
  data += 20;
  // Rounds up to an even offset, 207 to 208; the padding loop after the dates fills the gap.
  data = (data + 1) & ~1u;
  const uint32_t resolutionAt = data;
  data += 8;
  const uint32_t makerNoteAt = data;

  // exifBytes covers the whole segment with its marker: 16384 gives a segment length of 16382 and
  // 16374 bytes of TIFF data. A thumbnail of 3000 bytes then starts at 13374, counted from "II".
  const uint32_t segmentLength = shape.exifBytes - 2;                 // length field onwards
  const uint32_t tiffLength = segmentLength - 2 - 6;                  // after "Exif\0\0"
  const uint32_t thumbnailAt = tiffLength - static_cast<uint32_t>(thumbnail.size());
  // Leaves at least 16 bytes for the maker note and keeps the length within its 16-bit field.
  if (thumbnailAt < makerNoteAt + 16 || segmentLength > 0xFFFF) fail("Exif size out of range");

  std::vector<uint8_t> head;
  head.reserve(512);
  head.push_back(kMarker);
  head.push_back(kSoi);
  head.push_back(kMarker);
  head.push_back(kApp1);
  put16be(head, segmentLength);
  put(head, std::string("Exif\0\0", 6));
  const size_t tiff = head.size();
  put(head, "II");
  put16le(head, 42);
  put32le(head, ifd0);

  // TIFF wants the tags of an IFD in ascending order, so a new entry goes in by its number, and
  // both this count and the offset sums must grow with it.
  put16le(head, 8);
  putEntry(head, 0x010F, kAscii, static_cast<uint32_t>(make.size()), makeAt);
  putEntry(head, 0x0110, kAscii, static_cast<uint32_t>(model.size()), modelAt);
  putEntry(head, 0x0112, kShort, 1, shape.orientation);
  // Both resolutions point to the same rational, 72/1, and the unit 2 after them means inches.
  putEntry(head, 0x011A, kRational, 1, resolutionAt);
  putEntry(head, 0x011B, kRational, 1, resolutionAt);
  putEntry(head, 0x0128, kShort, 1, 2);
  putEntry(head, 0x0132, kAscii, 20, dateAt);
  putEntry(head, 0x8769, kLong, 1, exifIfd);
  put32le(head, ifd1);

  put16le(head, 4);
  putEntry(head, 0x9003, kAscii, 20, originalAt);
  // The maker note spans everything up to the thumbnail. No piece is stored for it; only its place
  // and length are declared.
  putEntry(head, 0x927C, kUndefined, thumbnailAt - makerNoteAt, makerNoteAt);
  putEntry(head, 0xA002, kLong, 1, shape.width);
  putEntry(head, 0xA003, kLong, 1, shape.height);
  // A zero link ends the chain; the Exif IFD is reached through its tag in IFD0, not through a
  // link.
  put32le(head, 0);

  put16le(head, 3);
  // Compression 6 marks the thumbnail as a JPEG, which the next two entries locate by offset and
  // length.
  putEntry(head, 0x0103, kShort, 1, 6);
  putEntry(head, 0x0201, kLong, 1, thumbnailAt);
  putEntry(head, 0x0202, kLong, 1, static_cast<uint32_t>(thumbnail.size()));
  put32le(head, 0);

  // The values must follow in the order in which their offsets were handed out above: make, model,
  // the two dates, then the resolution.
  put(head, make);
  put(head, model);
  put(head, date);
  put(head, date);
  while (head.size() - tiff < resolutionAt) head.push_back(0);
  put32le(head, 72);
  put32le(head, 1);

  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  // The bytes ahead of "II": SOI, marker, length field and identifier, 12 in all. The thumbnail
  // thus ends at 2 + exifBytes, exactly where the frame starts.
  const uint64_t tiffStart = 2 + 2 + 2 + 6;
  image.pieces.push_back({tiffStart + thumbnailAt, thumbnail});

  return appendFrame(std::move(image), 2 + shape.exifBytes, shape, random);
}

// The frame at `frameAt`: tables with this picture's size, then the first
// scan bytes (entropy-coded data has every 0xFF followed by a stuffed 0x00),
// and EOI at the very end.
FileImage ContentMaker::appendFrame(FileImage image, uint64_t frameAt, const JpegShape& shape, Random& random) const {
  // A copy, since the tables are shared by every JPEG made.
  std::vector<uint8_t> frame = frameTables_;
  // Within the frame header the marker, the length and the precision take five bytes, then come
  // height and width, high byte first: 4000 is 0F A0. Neither may exceed 65535.
  frame[sofOffset_ + 5] = static_cast<uint8_t>(shape.height >> 8);
  frame[sofOffset_ + 6] = static_cast<uint8_t>(shape.height);
  frame[sofOffset_ + 7] = static_cast<uint8_t>(shape.width >> 8);
  frame[sofOffset_ + 8] = static_cast<uint8_t>(shape.width);
  // About one random byte in 256 is 0xFF and needs a stuffed zero; one in 200 leaves some slack.
  // This is only a reservation, and the vector can still grow.
  frame.reserve(frame.size() + shape.scanBytes + shape.scanBytes / 200 + 4);
  // Works in steps of eight bytes, so the count is rounded up: 10 scan bytes become 16, before
  // stuffing.
  for (uint32_t n = 0; n < shape.scanBytes; n += 8) {
    uint64_t word = random.next();
    for (int k = 0; k < 8; ++k, word >>= 8) {
      const auto byte = static_cast<uint8_t>(word);
      frame.push_back(byte);
      if (byte == kMarker) frame.push_back(0);
    }
  }
  const uint64_t frameEnd = frameAt + frame.size();
  // A requested size too small for the frame and EOI is raised to fit: with the frame ending at
  // 5000, anything up to 5002 gives 5002. A larger one leaves a gap between the scan bytes and
  // EOI.
  if (shape.fileSize <= frameEnd + 2) {
    frame.push_back(kMarker);
    frame.push_back(kEoi);
    image.size = frameEnd + 2;
    image.pieces.push_back({frameAt, std::move(frame)});
  } else {
    image.size = shape.fileSize;
    image.pieces.push_back({frameAt, std::move(frame)});
    image.pieces.push_back({shape.fileSize - 2, {kMarker, kEoi}});
  }
  return image;
}

FileImage ContentMaker::bitmap(int32_t width, int32_t height, bool core, bool topDown) const {
  const uint32_t headerSize = core ? 12 : 40;
  const uint32_t dataOffset = 14 + headerSize;
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
  const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~3ULL;
  const uint64_t pixels = stride * static_cast<uint64_t>(height);
  std::vector<uint8_t> head;
  put(head, "BM");
  put32le(head, static_cast<uint32_t>(dataOffset + pixels));
  put32le(head, 0);
  put32le(head, dataOffset);
  put32le(head, headerSize);
  if (core) {
    // The core header has 16-bit sizes and no sign for the row order, so topDown has no effect
    // here.
    put16le(head, static_cast<uint32_t>(width));
    put16le(head, static_cast<uint32_t>(height));
    put16le(head, 1);
    put16le(head, 24);
  } else {
    put32le(head, static_cast<uint32_t>(width));
    // A negative height tells the reader that the rows run from the top down.
    put32le(head, static_cast<uint32_t>(topDown ? -height : height));
    put16le(head, 1);
    put16le(head, 24);
    put32le(head, 0);
    put32le(head, static_cast<uint32_t>(pixels));
    put32le(head, 11811);  // 300 dpi
    put32le(head, 11811);
    put32le(head, 0);
    put32le(head, 0);
  }
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  // The size includes the pixels although only the headers are stored as a piece.
  image.size = dataOffset + pixels;
  return image;
}

FileImage ContentMaker::png(uint32_t width, uint32_t height, uint64_t size) const {
  std::vector<uint8_t> head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put32be(head, 13);
  // The CRC covers the chunk type and its data but not the length, so it starts here and spans 17
  // bytes.
  const size_t chunk = head.size();
  put(head, "IHDR");
  put32be(head, width);
  put32be(head, height);
  // Eight bits per sample, colour type 2 for RGB, then the standard compression and filter methods
  // and no interlacing.
  head.insert(head.end(), {8, 2, 0, 0, 0});
  put32be(head, crc32(head.data() + chunk, head.size() - chunk));
  // One IDAT chunk holds the rest up to IEND, so a reader skips it in one
  // step, as it would the image data of a real file (its CRC is left 0).
  put32be(head, static_cast<uint32_t>(size - head.size() - 12 - 12));
  // The length just written leaves out 12 bytes for the chunk's own length, type and CRC and 12
  // for IEND. With 33 bytes ahead of it, a file of 1000 gets 943.
  put(head, "IDAT");
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  // IEND has no data, so its twelve bytes, CRC included, are the same in every PNG.
  image.pieces.push_back({size - 12, {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}});
  image.size = size;
  return image;
}

// The array reference accepts only an array of five characters, so a literal brand of another
// length does not compile.
FileImage ContentMaker::isoMedia(const char (&brand)[5], uint64_t size) const {
  std::vector<uint8_t> head;
  put32be(head, 20);
  put(head, "ftyp");
  put(head, std::string(brand, 4));
  put32be(head, 0x200);
  put(head, std::string(brand, 4));
  put32be(head, 1);  // 64-bit size follows
  put(head, "mdat");
  // The box size includes its own 16-byte header, so it is all that follows the 20 bytes of ftyp.
  const uint64_t mdat = size - 20;
  put32be(head, static_cast<uint32_t>(mdat >> 32));
  put32be(head, static_cast<uint32_t>(mdat));
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  image.size = size;
  return image;
}

FileImage ContentMaker::tiffRaw(const RawShape& shape, uint64_t size) const {
  // A DNG: IFD0 the raw image itself (a CFA of 16-bit samples, its strip a
  // hole), then Make, Model and the Exif IFD with the capture date.
  const uint16_t entries = 18;
  const uint32_t ifd = 8;
  const uint32_t data = ifd + 2 + entries * 12 + 4;
  std::vector<uint8_t> strings;
  // Appends a string and returns the offset it will have in the file. The NUL and the padding to
  // an even length are added here: "abcd" takes 6 bytes, "abc" takes 4.
  const auto text = [&](const std::string& value) {
    const uint32_t at = data + static_cast<uint32_t>(strings.size());
    strings.insert(strings.end(), value.begin(), value.end());
    strings.push_back(0);
    if (strings.size() % 2 != 0) strings.push_back(0);
    return at;
  };
  const std::string date = exifDate(shape.time);
  const uint32_t make = text(shape.make);
  const uint32_t model = text(shape.model);
  const uint32_t unique = text(shape.make + " " + shape.model);
  // Valid only once all strings are in, since the Exif IFD follows straight after them; a further
  // text call would shift it.
  const uint32_t exifIfd = data + static_cast<uint32_t>(strings.size());
  const uint32_t dateAt = exifIfd + 2 + 12 + 4;
  const uint32_t strip = 65536;
  // Two bytes per sample in 32 bits: 6000 x 4000 gives 48000000.
  const uint32_t stripBytes = shape.width * shape.height * 2;

  std::vector<uint8_t> head;
  put(head, "II");
  put16le(head, 42);
  put32le(head, ifd);
  put16le(head, entries);
  putEntry(head, 254, kLong, 1, 0);  // NewSubfileType: the full image
  putEntry(head, 256, kLong, 1, shape.width);
  putEntry(head, 257, kLong, 1, shape.height);
  putEntry(head, 258, kShort, 1, 16);
  putEntry(head, 259, kShort, 1, 1);
  putEntry(head, 262, kShort, 1, 32803);  // CFA
  // The count has the NUL but not the padding byte.
  putEntry(head, 271, kAscii, static_cast<uint32_t>(shape.make.size() + 1), make);
  putEntry(head, 272, kAscii, static_cast<uint32_t>(shape.model.size() + 1), model);
  putEntry(head, 273, kLong, 1, strip);
  putEntry(head, 277, kShort, 1, 1);
  putEntry(head, 278, kLong, 1, shape.height);
  putEntry(head, 279, kLong, 1, stripBytes);
  putEntry(head, 33421, kShort, 2, 2 | 2 << 16);  // CFARepeatPatternDim 2 x 2
  putEntry(head, 33422, 1, 4, 0x02010100);        // CFAPattern R G G B
  putEntry(head, 34665, kLong, 1, exifIfd);
  putEntry(head, 50706, 1, 4, 0x00000401);        // DNGVersion 1.4.0.0
  putEntry(head, 50707, 1, 4, 0x00000101);        // DNGBackwardVersion 1.1.0.0
  // The two extra bytes are the space between make and model and the closing NUL.
  putEntry(head, 50708, kAscii, static_cast<uint32_t>(shape.make.size() + shape.model.size() + 2), unique);
  put32le(head, 0);
  head.insert(head.end(), strings.begin(), strings.end());
  put16le(head, 1);
  putEntry(head, 36867, kAscii, 20, dateAt);  // DateTimeOriginal
  put32le(head, 0);
  put(head, date);
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  // A size that would cut the strip short is raised to the strip's end.
  image.size = size > strip + stripBytes ? size : strip + stripBytes;
  return image;
}

FileImage ContentMaker::gif(uint32_t width, uint32_t height, uint64_t size) const {
  std::vector<uint8_t> head;
  put(head, "GIF89a");
  put16le(head, width);
  put16le(head, height);
  head.insert(head.end(), {0xF7, 0, 0});  // a global colour table of 256 entries follows
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  // The trailer sits in the very last byte; the colour table and image data before it have no
  // piece.
  image.pieces.push_back({size - 1, {0x3B}});
  image.size = size;
  return image;
}

FileImage ContentMaker::webp(uint32_t width, uint32_t height, uint64_t size) const {
  // VP8X with the canvas size, then one lossy frame chunk holding the rest.
  std::vector<uint8_t> head;
  put(head, "RIFF");
  // The RIFF length leaves out its own eight-byte header: 992 for a file of 1000.
  put32le(head, static_cast<uint32_t>(size - 8));
  put(head, "WEBPVP8X");
  put32le(head, 10);
  put32le(head, 0);
  // The canvas is stored less one in 24 bits, low byte first: 4000 becomes 9F 0F 00. Zero must not
  // be passed, as it would wrap.
  for (const uint32_t v : {width - 1, height - 1}) {
    head.push_back(static_cast<uint8_t>(v));
    head.push_back(static_cast<uint8_t>(v >> 8));
    head.push_back(static_cast<uint8_t>(v >> 16));
  }
  put(head, "VP8 ");
  // The subtracted size already includes the chunk name, and 4 stands for this length field, so
  // the chunk reaches to the end of the file.
  put32le(head, static_cast<uint32_t>(size - head.size() - 4));
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  image.size = size;
  return image;
}

FileImage ContentMaker::tiffScan(uint32_t width, uint32_t height, uint64_t size) const {
  // One uncompressed RGB strip, a hole, after the IFD.
  std::vector<uint8_t> head;
  put(head, "II");
  put16le(head, 42);
  put32le(head, 8);
  put16le(head, 9);
  // Three SHORTs take six bytes and do not fit in an entry, so they go right behind the IFD, at
  // 122; the loop that writes them must directly follow the zero link.
  const uint32_t bits = 8 + 2 + 9 * 12 + 4;
  putEntry(head, 256, kLong, 1, width);
  putEntry(head, 257, kLong, 1, height);
  putEntry(head, 258, kShort, 3, bits);
  putEntry(head, 259, kShort, 1, 1);
  putEntry(head, 262, kShort, 1, 2);
  putEntry(head, 273, kLong, 1, 4096);
  putEntry(head, 277, kShort, 1, 3);
  putEntry(head, 278, kLong, 1, height);
  // The strip runs from 4096 to the end, so size must be above 4096.
  putEntry(head, 279, kLong, 1, static_cast<uint32_t>(size - 4096));
  put32le(head, 0);
  for (int i = 0; i < 3; ++i) put16le(head, 8);
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  image.size = size;
  return image;
}

namespace {

// The size counts the eight header bytes and, for a box with a version, four more for version and
// flags: eight bytes of content with version 0 give 20. The default of -1 leaves that field out.
std::vector<uint8_t> box(const char* type, const std::vector<uint8_t>& content, int version = -1) {
  std::vector<uint8_t> out;
  put32be(out, static_cast<uint32_t>(content.size() + 8 + (version >= 0 ? 4 : 0)));
  put(out, type);
  if (version >= 0) put32be(out, static_cast<uint32_t>(version) << 24);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// A box needs its content's length first, so nested boxes are built from the inside out and strung
// together here.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

FileImage ContentMaker::heif(const char (&brand)[5], const char (&itemType)[5], uint32_t width, uint32_t height,
                             uint64_t size) const {
  // ftyp, a meta box whose primary item has its ispe, and an mdat box
  // covering the rest.
  std::vector<uint8_t> ftyp;
  put(ftyp, brand);
  put32be(ftyp, 0);
  put(ftyp, "mif1");
  put(ftyp, brand);
  // Four zero bytes, the handler type, then twelve reserved bytes and an empty name, which is the
  // thirteenth zero.
  std::vector<uint8_t> hdlr(4, 0);
  put(hdlr, "pict");
  hdlr.insert(hdlr.end(), 13, 0);
  std::vector<uint8_t> pitm;
  // Item 1 is the primary item. The same number in infe and ipma ties the item type and the size
  // to it, so the three have to agree.
  put16be(pitm, 1);
  std::vector<uint8_t> infe;
  put16be(infe, 1);
  put16be(infe, 0);
  put(infe, itemType);
  infe.push_back(0);
  std::vector<uint8_t> iinf;
  put16be(iinf, 1);
  iinf = joined({iinf, box("infe", infe, 2)});
  std::vector<uint8_t> ispe;
  put32be(ispe, width);
  put32be(ispe, height);
  std::vector<uint8_t> ipma;
  put32be(ipma, 1);
  put16be(ipma, 1);
  // One property for the item: the high bit marks it as essential and the low bits are a 1-based
  // index into ipco, here its only box, ispe.
  ipma.insert(ipma.end(), {1, 0x81});
  const std::vector<uint8_t> iprp = box("iprp", joined({box("ipco", box("ispe", ispe, 0)), box("ipma", ipma, 0)}));
  const std::vector<uint8_t> meta =
      box("meta", joined({box("hdlr", hdlr, 0), box("pitm", pitm, 0), box("iinf", iinf, 0), iprp}), 0);
  std::vector<uint8_t> head = joined({box("ftyp", ftyp), meta});
  put32be(head, 1);  // 64-bit size follows
  put(head, "mdat");
  // head already holds the first eight bytes of this box, so they are added back to make the box
  // size count from its own start.
  const uint64_t mdat = size - head.size() + 8;
  put32be(head, static_cast<uint32_t>(mdat >> 32));
  put32be(head, static_cast<uint32_t>(mdat));
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  image.size = size;
  return image;
}

FileImage ContentMaker::jxl(uint32_t width, uint32_t height, uint64_t size) const {
  // A bare codestream: its signature and the size header, bits from the
  // lowest up: not small, the height and the width each as 1 + 13 bits
  // (selector 1), no ratio.
  uint64_t bits = 0;
  int used = 0;
  // Puts each value above the bits used so far. Nothing is masked, so a value wider than count
  // would spill into the next field.
  const auto field = [&](uint64_t value, int count) {
    bits |= value << used;
    used += count;
  };
  field(0, 1);
  field(1, 2);
  // Stored less one in 13 bits, so height and width may run from 1 to 8192.
  field(height - 1, 13);
  field(0, 3);
  field(1, 2);
  field(width - 1, 13);
  std::vector<uint8_t> head = {0xFF, 0x0A};
  // The fields add up to 34 bits, which round up to 5 bytes; the spare bits at the top stay zero.
  for (int i = 0; i < (used + 7) / 8; ++i) head.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  FileImage image;
  image.pieces.push_back({0, std::move(head)});
  image.size = size;
  return image;
}

FileImage ContentMaker::compoundDocument(uint64_t size) const {
  FileImage image;
  // Only the signature is stored; the rest of the size has no piece.
  image.pieces.push_back({0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}});
  image.size = size;
  return image;
}

// One draw picks the thumbnail, and the file is that picture whole, so its size is the length of
// the piece.
FileImage ContentMaker::thumbnailFile(Random& random) const {
  FileImage image;
  image.pieces.push_back({0, thumbnails_[random.next() % thumbnails_.size()]});
  image.size = image.pieces[0].bytes.size();
  return image;
}

// Empty text gives one empty piece and a size of 0.
FileImage ContentMaker::text(const std::string& text) const {
  FileImage image;
  image.pieces.push_back({0, std::vector<uint8_t>(text.begin(), text.end())});
  image.size = text.size();
  return image;
}

FileImage ContentMaker::xmpSidecar(const std::string& pictureName, int64_t time, Random& random) const {
  std::string date = exifDate(time);
  // Turns the Exif form into the one XMP uses: the NUL goes, as it must not land in the XML, and
  // 2020:05:06 07:08:09 becomes 2020-05-06T07:08:09.
  date.pop_back();
  date[4] = '-';
  date[7] = '-';
  date[10] = 'T';
  std::string xml =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\"\n"
      "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "   xmp:CreateDate=\"" + date + "\"\n"
      "   xmp:Rating=\"" + std::to_string(random.between(0, 5)) + "\">\n"
      "   <dc:source>" + pictureName + "</dc:source>\n"
      "  </rdf:Description>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n";
  // Sidecars carry padding so that tools can edit them in place.
  xml.append(static_cast<size_t>(random.between(1500, 4000)), ' ');
  // The end marker comes after the padding, so the spaces stay inside the packet. The rating was
  // drawn before the padding length, and swapping the two would change the bytes for a given seed.
  xml += "\n<?xpacket end=\"w\"?>\n";
  return text(xml);
}

}  // namespace orvelta::bench
