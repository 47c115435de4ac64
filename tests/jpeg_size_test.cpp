#include "export/jpeg_size.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "probe_outcome.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::testdataPath;

std::string outcome(ByteSource& bytes) { return testing::probeOutcome(ReadJpegSize, bytes); }
std::string outcome(const std::string& data) { return testing::probeOutcome(ReadJpegSize, data); }

// A baseline 227 x 149 colour picture: SOI, APP0, DQT, SOF0, DHT, SOS.
std::string baselineJpeg() { return testing::readFile(testdataPath("jpeg/libjpeg-turbo/testorig.jpg")); }

// Offset of the first segment with `marker`, walking the segments from SOI.
size_t segmentAt(const std::string& jpeg, unsigned char marker) {
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    if (static_cast<unsigned char>(jpeg[at + 1]) == marker) return at;
    at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
  }
  return std::string::npos;
}

size_t segmentEnd(const std::string& jpeg, size_t at) {
  return at + 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
}

TEST(ReadJpegSize, RealFiles) {
  static const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      // Camera pictures with Exif; orientation 6 (turn 90 degrees) keeps the stored order.
      {"jpeg/exif-samples/hdr/canon_hdr_YES.jpg", "2048x1536"},
      {"jpeg/exif-samples/orientation/portrait_6.jpg", "600x450"},
      {"jpeg/exif-samples/Canon_40D.jpg", "100x68"},
      // Progressive, arithmetic, progressive arithmetic, extended 16-bit tables.
      {"jpeg/jpeg-js/skater-progressive.jpg", "256x256"},
      {"jpeg/exiv2/exiv2-bug876.jpg", "1500x1000"},
      {"jpeg/libjpeg-turbo/testimgari.jpg", "227x149"},
      {"jpeg/libjpeg-turbo-seed-corpora/bugs/decompress/8bit/testorig_transverse_422_q95_prog_ari.jpg",
       "149x227"},
      {"jpeg/pillow/hopper_16bit_qtables.jpg", "128x128"},
      // Grey-scale, CMYK, YCCK.
      {"jpeg/jpeg-js/apsara.jpg", "580x599"},
      {"jpeg/jpeg-js/cmyktest.jpg", "300x111"},
      {"jpeg/jpeg-js/cmyk-grey.jpg", "300x389"},
      {"jpeg/jpeg-decoder/reftest/images/ycck.jpg", "500x333"},
      // Large ICC segments ahead of the frame; a wide picture; scan data cut off.
      {"jpeg/pillow/icc_profile_big.jpg", "425x250"},
      {"jpeg/jpeg-js/black-6000x6000.jpg", "6000x6000"},
      {"jpeg/pillow/truncated_jpeg.jpg", "100x100"},
      // Nothing to read: no error.
      {"jpeg/jpeg-decoder/crashtest/images/empty.jpg", "0x0"},
      // A PNG file; no frame before the end; frame but no scan; lossless.
      {"jpeg/jpeg-decoder/reftest/images/mozilla/jpg-size-6x6.jpg", "JPEG error #52"},
      {"jpeg/jpeg-decoder/crashtest/images/missing-sof.jpg", "JPEG error #50"},
      {"jpeg/jpeg-decoder/crashtest/images/missing-sos.jpg", "JPEG error #58"},
      {"jpeg/jpeg-decoder/reftest/images/lossless/1/jpeg_lossless_sel1.jpg", "JPEG error #59"},
      // 12-bit samples; beyond the largest dimension; height 0 (DNL).
      {"jpeg/libjpeg-turbo/monkey12.jpg", "JPEG error #13"},
      {"jpeg/jpeg-decoder/crashtest/images/max_size.jpg", "JPEG error #40"},
      {"jpeg/jpeg-decoder/crashtest/images/null_height.jpg", "JPEG error #31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(testing::probeOutcomeOfTestPicture(ReadJpegSize, c.file), c.expected);
  }
}

TEST(ReadJpegSize, DataCutOffBeforeTheScanHeaderNameWhatIsMissing) {
  const std::string jpeg = baselineJpeg();
  const size_t sof = segmentAt(jpeg, 0xC0);
  const size_t sos = segmentAt(jpeg, 0xDA);
  ASSERT_NE(sof, std::string::npos);
  ASSERT_NE(sos, std::string::npos);
  ASSERT_LT(segmentEnd(jpeg, sof), sos);
  const struct {
    const char* what;
    size_t length;
    const char* expected;
  } cases[] = {
      {"start of image only", 2, "JPEG error #50"},
      {"just before the frame header", sof, "JPEG error #50"},
      {"just after the frame header", segmentEnd(jpeg, sof), "JPEG error #58"},
      {"just before the scan header", sos, "JPEG error #58"},
      {"just after the scan header", segmentEnd(jpeg, sos), "227x149"},
      {"inside the scan data", segmentEnd(jpeg, sos) + 100, "227x149"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(jpeg.substr(0, c.length)), c.expected);
  }
}

TEST(ReadJpegSize, FrameTypeDecidesWhatIsRead) {
  const std::string baseline = baselineJpeg();
  const size_t sof = segmentAt(baseline, 0xC0);
  const struct {
    unsigned char marker;
    const char* expected;
  } cases[] = {
      {0xC1, "227x149"},  // extended sequential
      {0xC2, "227x149"},  // progressive
      {0xC9, "227x149"},  // arithmetic
      {0xC3, "JPEG error #59"},  // lossless
      {0xC5, "JPEG error #59"},  // hierarchical
      {0xC7, "JPEG error #59"},  // hierarchical lossless
      {0xCB, "JPEG error #59"},  // lossless, arithmetic
      {0xCD, "JPEG error #59"},  // hierarchical, arithmetic
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.marker));
    std::string jpeg = baseline;
    jpeg[sof + 1] = static_cast<char>(c.marker);
    EXPECT_EQ(outcome(jpeg), c.expected);
  }
}

// A grey progressive picture, compressed here.
std::string progressiveJpeg(JDIMENSION width, JDIMENSION height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(width, 100);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

TEST(ReadJpegSize, ProgressivePicture) {
  const std::string jpeg = progressiveJpeg(1024, 768);
  ASSERT_NE(segmentAt(jpeg, 0xC2), std::string::npos);
  EXPECT_EQ(outcome(jpeg), "1024x768");
}

// `jpeg` with an Exif segment of `length` bytes right after its SOI.
std::string withExifSegment(const std::string& jpeg, size_t length) {
  std::string out = jpeg.substr(0, 2);
  out += "\xFF\xE1";
  out += static_cast<char>((length + 2) >> 8);
  out += static_cast<char>((length + 2) & 0xFF);
  out += std::string("Exif\0\0", 6);
  out.append(length - 6, '\x5A');
  out += jpeg.substr(2);
  return out;
}

TEST(ReadJpegSize, LargeExifSegmentIsSkippedNotRead) {
  const size_t exifLength = 60 * 1024;
  const std::string jpeg = withExifSegment(baselineJpeg(), exifLength);

  testing::TempDir dir;
  testing::writeFile(dir / "exif.jpg", jpeg);
  const int fd = ::open((dir / "exif.jpg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ReadFile file(fd);
  FileByteSource fileBytes(file);
  CountingByteSource bytes(fileBytes);
  EXPECT_EQ(outcome(bytes), "227x149");
  EXPECT_LE(bytes.bytesRead, 8u * 1024);
  EXPECT_GE(bytes.bytesSkipped, exifLength - 8 * 1024);
}

// Delivers the first `good` bytes of `data`, then fails every read and skip.
class FailingByteSource final : public ByteSource {
 public:
  FailingByteSource(const std::string& data, size_t good)
      : storage_(data.substr(0, good)), data_(storage_) {}
  int64_t read(void* buffer, size_t size) noexcept override {
    const int64_t got = data_.read(buffer, size);
    return got > 0 ? got : -1;
  }
  bool skip(uint64_t) noexcept override { return false; }

 private:
  std::string storage_;
  MemoryByteSource data_;
};

TEST(ReadJpegSize, ReadOrSkipFailureIsAFileReadError) {
  const std::string jpeg = withExifSegment(baselineJpeg(), 60 * 1024);
  const struct {
    const char* what;
    size_t good;
  } cases[] = {
      {"first read fails", 0},
      {"skipping the Exif segment fails", 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FailingByteSource bytes(jpeg, c.good);
    EXPECT_EQ(outcome(bytes), "JPEG error #35");
  }
}

}  // namespace
}  // namespace orvelta
