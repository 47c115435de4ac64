#pragma once

// Small, exact pictures made at test time: JPEGs compressed by libjpeg,
// bitmaps and PNG starts written field by field. Needs neither GoogleTest
// nor the engine, so the fuzz seeds and the thread checks use it too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelta::testing {

enum class JpegColour { YCbCr, Grey, Cmyk, Ycck };

// How a generated JPEG is coded. The default is a 227 x 149 colour baseline
// picture: SOI, APP0 (JFIF), DQT, SOF0, DHT, SOS, scan data, EOI.
struct JpegSpec {
  int width = 227;
  int height = 149;
  JpegColour colour = JpegColour::YCbCr;  // CMYK and YCCK carry an APP14 (Adobe) in place of the APP0
  bool progressive = false;               // SOF2
  bool arithmetic = false;                // SOF9, or SOF10 when progressive
  bool extendedTables = false;            // 16-bit quantisation tables: SOF1
  unsigned restartInterval = 0;           // MCUs between restart markers (DRI), 0 for none
};

// The picture `spec` describes, compressed by libjpeg; a flat grey ramp.
std::string makeJpeg(const JpegSpec& spec = {});

// Offset of the first segment with `marker`, walking the segments from SOI;
// std::string::npos when there is none before the scan data.
size_t segmentAt(std::string_view jpeg, unsigned char marker);
// Offset just past the segment at `at` (marker, length and payload).
size_t segmentEnd(std::string_view jpeg, size_t at);
// Offset of the frame header, whatever its type (SOF0 to SOF15).
size_t frameHeaderAt(std::string_view jpeg);

// A segment: 0xFF, `marker`, the big-endian length, `payload`.
std::string jpegSegment(unsigned char marker, std::string_view payload);
// `jpeg` with `segments` (marker and length included) right after its SOI.
std::string withSegmentsAfterStart(std::string_view jpeg, std::string_view segments);
// An Exif APP1 segment whose payload ("Exif\0\0" and filler) is `length` bytes.
std::string exifSegment(size_t length);
// An Exif APP1 segment as a camera writes it: a TIFF block whose second image
// directory points at `thumbnail`, a whole JPEG with frame and scan headers
// of its own.
std::string exifSegmentWithThumbnail(std::string_view thumbnail);

// A bitmap file with the given header fields, its header `headerSize` bytes
// long (12: the core header with 16-bit sizes) and a few pixel bytes after it.
std::string makeBitmap(uint32_t headerSize, int32_t width, int32_t height, uint16_t planes = 1);

// The start of a PNG file: signature, IHDR and IEND chunks with their CRCs.
std::string makePng(uint32_t width, uint32_t height);

struct SamplePicture {
  // "jpeg/...", "bmp/...", "unreadable/..." for a header the probe refuses,
  // "hostile/..." for the other formats' counts that promise more than the
  // file holds
  std::string name;
  std::string bytes;
};
// One picture of each kind above, good and bad, and the hostile pictures of
// format_fixtures.h, to seed the fuzz targets and to fill the trees of the
// thread checks where the shared pictures are missing.
std::vector<SamplePicture> samplePictures();

}  // namespace orvelta::testing
