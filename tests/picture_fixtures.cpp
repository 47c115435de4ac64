/*
 * Builds small JPEG, PNG and BMP files in memory, so that tests need no binary samples on disk.
 * JPEGs are really compressed by libjpeg, while BMPs and PNGs are only headers written byte by
 * byte. The segment functions then find, cut and insert parts of a finished JPEG by walking its
 * marker segments. samplePictures combines all of this into a named list of readable, damaged and
 * oversized inputs. Nothing is shared between calls; each returns its own string.
 */
#include "picture_fixtures.h"

#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "format_fixtures.h"

namespace orvelta::testing {
namespace {

// Writes the lowest given number of bytes of the value, highest first: 0x1234 in 2 bytes gives 12
// 34. Higher bits that do not fit are dropped, so the caller picks a sufficient width.
void appendBe(std::string& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The same with the lowest byte first, as BMP and the "II" form of TIFF need it: 0x1234 in 2 bytes
// gives 34 12.
void appendLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Plain char may be signed, in which case a stored 0xFF would read as -1 and never equal a marker
// value.
unsigned char byteAt(std::string_view data, size_t at) { return static_cast<unsigned char>(data[at]); }

// The pixels of one row: a ramp across the picture, so the scan data are
// neither empty nor the same from row to row.
void fillRow(std::vector<JSAMPLE>& row, size_t components, JDIMENSION y) {
  for (size_t i = 0; i < row.size(); ++i) {
    // With 3 components, sample 4 of row 2 is 4 / 3 + 2 * 3 + 1 * 60 = 67. The mask lets the ramp
    // wrap at 256 in wide or tall pictures.
    row[i] = static_cast<JSAMPLE>((i / components + y * 3u + i % components * 60) & 0xFF);
  }
}

uint32_t crc32(std::string_view data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    // The bracket is all ones when the lowest bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts the data alone, but the checksum covers the type and the data. An empty chunk
// such as IEND thus has length 0 and still a checksum over its four letters.
void appendPngChunk(std::string& out, const char* type, std::string_view data) {
  appendBe(out, static_cast<uint32_t>(data.size()), 4);
  const std::string typed = std::string(type) + std::string(data);
  out += typed;
  appendBe(out, crc32(typed), 4);
}

}  // namespace

std::string makeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);  // a generator fault ends the test program with libjpeg's message
  // The coarse tables asked for below draw a warning; that is their purpose.
  errors.emit_message = [](j_common_ptr, int) {};
  // The error manager must be in place before this call, because libjpeg reports even a failure to
  // create the object through it.
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself and enlarges it as needed; makeJpeg has
  // to free it at the end.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(spec.width);
  cinfo.image_height = static_cast<JDIMENSION>(spec.height);
  // This describes the pixels handed in, not the file's colours. jpeg_set_defaults derives the
  // latter from it: RGB is stored as YCbCr, while grey and CMYK stay as they are.
  switch (spec.colour) {
    case JpegColour::YCbCr: cinfo.input_components = 3; cinfo.in_color_space = JCS_RGB; break;
    case JpegColour::Grey: cinfo.input_components = 1; cinfo.in_color_space = JCS_GRAYSCALE; break;
    case JpegColour::Cmyk:
    case JpegColour::Ycck: cinfo.input_components = 4; cinfo.in_color_space = JCS_CMYK; break;
  }
  // Resets the compression parameters, so every choice below has to follow it. YCCK needs its own
  // call, since CMYK input would otherwise be stored as CMYK.
  jpeg_set_defaults(&cinfo);
  if (spec.colour == JpegColour::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  // Quality 1 without the baseline limit gives quantisation values above 255.
  if (spec.extendedTables) jpeg_set_quality(&cinfo, 1, FALSE);
  // The scan script depends on the number of components and the stored colour space, so both must
  // be settled by now.
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
  cinfo.restart_interval = spec.restartInterval;
  jpeg_start_compress(&cinfo, TRUE);
  const auto components = static_cast<size_t>(cinfo.input_components);
  std::vector<JSAMPLE> row(static_cast<size_t>(spec.width) * components);
  // jpeg_write_scanlines advances next_scanline, which ends the loop. Finishing before all rows
  // are written would be an error in libjpeg.
  while (cinfo.next_scanline < cinfo.image_height) {
    fillRow(row, components, cinfo.next_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Flushes the remaining data and sets the final buffer address and size, so neither may be read
  // earlier.
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  // Destroying the compressor leaves the memory destination's buffer to the caller. The bytes have
  // been copied into the string by now.
  std::free(out);
  return bytes;
}

// Returns the offset of the segment's 0xFF byte, or npos. The search starts behind the two-byte
// start marker and jumps from segment to segment, so a matching byte pair inside a payload, such
// as an embedded thumbnail, is not found.
size_t segmentAt(std::string_view jpeg, unsigned char marker) {
  size_t at = 2;
  while (at + 4 <= jpeg.size() && byteAt(jpeg, at) == 0xFF) {
    if (byteAt(jpeg, at + 1) == marker) return at;
    // Behind the scan header come compressed data without segment lengths, so the walk ends here.
    // The comparison above comes first so that the scan header itself can be found.
    if (byteAt(jpeg, at + 1) == 0xDA) break;
    at = segmentEnd(jpeg, at);
  }
  return std::string::npos;
}

size_t segmentEnd(std::string_view jpeg, size_t at) {
  // The stored length includes its own two bytes but not the marker: a segment at 20 with length
  // 17 ends at 20 + 2 + 17 = 39. Four bytes must be readable from the given offset.
  return at + 2 + (static_cast<size_t>(byteAt(jpeg, at + 2)) << 8 | byteAt(jpeg, at + 3));
}

size_t frameHeaderAt(std::string_view jpeg) {
  // C4 (DHT), C8 (reserved) and CC (DAC) share the range without being frames.
  for (unsigned marker = 0xC0; marker <= 0xCF; ++marker) {
    if (marker == 0xC4 || marker == 0xC8 || marker == 0xCC) continue;
    const size_t at = segmentAt(jpeg, static_cast<unsigned char>(marker));
    if (at != std::string::npos) return at;
  }
  return std::string::npos;
}

std::string jpegSegment(unsigned char marker, std::string_view payload) {
  std::string out = "\xFF";
  out += static_cast<char>(marker);
  // The length counts itself, so a payload of 5 bytes is stored as 7. Two bytes hold at most
  // 65535, which limits the payload to 65533.
  appendBe(out, static_cast<uint32_t>(payload.size() + 2), 2);
  out += payload;
  return out;
}

std::string withSegmentsAfterStart(std::string_view jpeg, std::string_view segments) {
  std::string out(jpeg.substr(0, 2));
  out += segments;
  out += jpeg.substr(2);
  return out;
}

std::string exifSegment(size_t length) {
  // The explicit 6 keeps both null bytes, at which a plain literal would end. The requested length
  // includes these six bytes.
  std::string payload("Exif\0\0", 6);
  payload.resize(length, '\x5A');
  return jpegSegment(0xE1, payload);
}

std::string exifSegmentWithThumbnail(std::string_view thumbnail) {
  // Little-endian TIFF: header, an empty first directory, then the second
  // directory with the thumbnail's offset and length, then the thumbnail.
  std::string tiff = "II";
  appendLe(tiff, 42, 2);
  appendLe(tiff, 8, 4);       // first directory
  appendLe(tiff, 0, 2);       // no entries
  appendLe(tiff, 14, 4);      // second directory
  // The second directory starts at 8 + 2 + 4 = 14, behind the header and the empty first one. Its
  // count, two 12-byte entries and the link to the next directory put the thumbnail at 44. Offsets
  // count from "II", not from the start of the segment.
  const uint32_t thumbnailAt = 14 + 2 + 2 * 12 + 4;
  appendLe(tiff, 2, 2);
  for (const auto& [tag, value] : {std::pair<uint32_t, uint32_t>{0x0201, thumbnailAt},
                                   std::pair<uint32_t, uint32_t>{0x0202, static_cast<uint32_t>(thumbnail.size())}}) {
    appendLe(tiff, tag, 2);
    appendLe(tiff, 4, 2);     // LONG
    appendLe(tiff, 1, 4);     // one value
    appendLe(tiff, value, 4);
  }
  appendLe(tiff, 0, 4);       // no further directory
  tiff += thumbnail;
  return jpegSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

std::string makeBitmap(uint32_t headerSize, int32_t width, int32_t height, uint16_t planes) {
  std::string out = "BM";
  appendLe(out, 0, 4);                   // file size
  appendLe(out, 0, 4);                   // reserved
  appendLe(out, 14 + headerSize, 4);     // pixel data
  appendLe(out, headerSize, 4);
  // The 12-byte core header stores width and height in 16 bits, the later ones in 32. A negative
  // height keeps its two's complement bits through the cast and marks a top-down picture.
  const int field = headerSize == 12 ? 2 : 4;
  appendLe(out, static_cast<uint32_t>(width), field);
  appendLe(out, static_cast<uint32_t>(height), field);
  appendLe(out, planes, 2);
  appendLe(out, 24, 2);                  // bits per pixel
  // Fills the rest of the header with zeros and adds 16 bytes in place of pixels: a 40-byte header
  // gives 70 bytes in all, whatever the dimensions claim.
  out.resize(14 + headerSize + 16, '\0');
  return out;
}

// There is no IDAT chunk, so the dimensions can be read but no picture can be decoded.
std::string makePng(uint32_t width, uint32_t height) {
  std::string out = "\x89PNG\r\n\x1A\n";
  std::string header;
  appendBe(header, width, 4);
  appendBe(header, height, 4);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  appendPngChunk(out, "IHDR", header);
  appendPngChunk(out, "IEND", "");
  return out;
}

std::vector<SamplePicture> samplePictures() {
  const std::string baseline = makeJpeg();
  const size_t frame = frameHeaderAt(baseline);
  const size_t scan = segmentAt(baseline, 0xDA);
  std::string lossless = baseline;
  // Only the marker's second byte changes, so the frame header claims lossless coding while its
  // length, its fields and the scan stay those of the baseline picture.
  lossless[frame + 1] = '\xC3';
  std::vector<SamplePicture> out = {
      {"jpeg/baseline.jpg", baseline},
      {"jpeg/progressive.jpg", makeJpeg({.progressive = true})},
      {"jpeg/arithmetic.jpg", makeJpeg({.arithmetic = true})},
      {"jpeg/progressive-arithmetic.jpg", makeJpeg({.progressive = true, .arithmetic = true})},
      {"jpeg/extended-tables.jpg", makeJpeg({.extendedTables = true})},
      {"jpeg/grey.jpg", makeJpeg({.colour = JpegColour::Grey})},
      {"jpeg/cmyk.jpg", makeJpeg({.colour = JpegColour::Cmyk})},
      {"jpeg/ycck.jpg", makeJpeg({.colour = JpegColour::Ycck})},
      {"jpeg/restart.jpg", makeJpeg({.restartInterval = 2})},
      {"jpeg/exif-thumbnail.jpg",
       withSegmentsAfterStart(makeJpeg({.width = 640, .height = 480}),
                              exifSegmentWithThumbnail(makeJpeg({.width = 160, .height = 120})))},
      // Grey, so that the whole file still fits a fuzz input of 64 KiB.
      {"jpeg/exif-60k.jpg", withSegmentsAfterStart(makeJpeg({.colour = JpegColour::Grey}), exifSegment(60 * 1024))},
      {"jpeg/cut-in-scan.jpg", baseline.substr(0, segmentEnd(baseline, scan) + 100)},
      {"unreadable/no-frame.jpg", baseline.substr(0, frame) + "\xFF\xD9"},
      {"unreadable/no-scan.jpg", baseline.substr(0, scan) + "\xFF\xD9"},
      {"unreadable/lossless.jpg", lossless},
      {"unreadable/png-content.jpg", makePng(227, 149)},
      {"jpeg/empty.jpg", ""},
      {"bmp/core.bmp", makeBitmap(12, 640, 480)},
      {"bmp/info.bmp", makeBitmap(40, 640, 480)},
      {"bmp/top-down.bmp", makeBitmap(40, 640, -480)},
      {"bmp/v5.bmp", makeBitmap(124, 4000, 3000)},
      {"unreadable/planes-2.bmp", makeBitmap(40, 640, 480, 2)},
      {"unreadable/cut-off.bmp", makeBitmap(40, 640, 480).substr(0, 20)},
      // Counts beyond their bytes; the larger ones reach a fuzz target cut
      // to its input size, the small HEIF whole.
      {"hostile/heif-empty-extents.heic", heifEmptyExtents(65535, 65535)},
      {"hostile/heif-empty-extents-small.heic", heifEmptyExtents(10000, 65535)},
      {"hostile/heif-huge-counts.heic", heifHugeCounts()},
      {"hostile/tiff-ifd-cycle.tif", tiffIfdCycle()},
      {"hostile/tiff-entry-count.tif", tiffEntryCount()},
      {"hostile/png-many-chunks.png", pngManyChunks(70000)},
      {"hostile/webp-many-chunks.webp", webpManyChunks(70000)},
      {"hostile/jxl-many-boxes.jxl", jxlManyBoxes(2000)},
  };
  return out;
}

}  // namespace orvelta::testing
