#include "export/pictures/jpeg_size.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "probe_outcome.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::JpegColour;
using testing::makeJpeg;
using testing::segmentAt;
using testing::segmentEnd;

std::string outcome(ByteSource& bytes) { return testing::probeOutcome(ReadJpegSize, bytes); }
std::string outcome(const std::string& data) { return testing::probeOutcome(ReadJpegSize, data); }

// Offset of the frame header's fields: precision, height, width, components.
constexpr size_t kPrecision = 4;
constexpr size_t kHeight = 5;
constexpr size_t kWidth = 7;

// `jpeg` with the 16-bit frame field at `field` set to `value`.
std::string withFrameField(std::string jpeg, size_t field, unsigned value) {
  const size_t at = testing::frameHeaderAt(jpeg) + field;
  jpeg[at] = static_cast<char>(value >> 8);
  jpeg[at + 1] = static_cast<char>(value & 0xFF);
  return jpeg;
}

TEST(ReadJpegSize, RealFiles) {
  ORVELTA_SKIP_WITHOUT_TESTDATA();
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

// The kinds of picture a camera, an editor or a scanner writes, made here;
// `frame` is the frame header each must carry, so the table also shows the
// generator made what it says.
TEST(ReadJpegSize, KindsOfPicture) {
  const std::string baseline = makeJpeg();
  const size_t frame = testing::frameHeaderAt(baseline);
  const size_t scan = segmentAt(baseline, 0xDA);
  ASSERT_NE(frame, std::string::npos);
  ASSERT_NE(scan, std::string::npos);
  std::string precision12 = baseline;
  precision12[frame + kPrecision] = 12;
  const std::string thumbnail = makeJpeg({.width = 160, .height = 120});
  const std::string icc(60 * 1024, '\x11');
  const struct {
    const char* what;
    std::string data;
    unsigned char frame;  // 0: no frame header to check
    const char* expected;
  } cases[] = {
      {"baseline", baseline, 0xC0, "227x149"},
      {"16-bit quantisation tables", makeJpeg({.extendedTables = true}), 0xC1, "227x149"},
      {"progressive", makeJpeg({.width = 1024, .height = 768, .progressive = true}), 0xC2, "1024x768"},
      {"arithmetic", makeJpeg({.arithmetic = true}), 0xC9, "227x149"},
      {"progressive arithmetic", makeJpeg({.width = 149, .height = 227, .progressive = true, .arithmetic = true}),
       0xCA, "149x227"},
      {"grey-scale", makeJpeg({.width = 580, .height = 599, .colour = JpegColour::Grey}), 0xC0, "580x599"},
      {"CMYK", makeJpeg({.width = 300, .height = 111, .colour = JpegColour::Cmyk}), 0xC0, "300x111"},
      {"YCCK", makeJpeg({.width = 500, .height = 333, .colour = JpegColour::Ycck}), 0xC0, "500x333"},
      {"restart interval", makeJpeg({.restartInterval = 1}), 0xC0, "227x149"},
      {"widest frame libjpeg takes", makeJpeg({.width = 65500, .height = 1}), 0xC0, "65500x1"},
      // The thumbnail's own frame header comes first in the file.
      {"Exif with a thumbnail before the frame",
       testing::withSegmentsAfterStart(makeJpeg({.width = 640, .height = 480}),
                                       testing::exifSegmentWithThumbnail(thumbnail)),
       0, "640x480"},
      {"60 KB ICC segments before the frame",
       testing::withSegmentsAfterStart(baseline, testing::jpegSegment(0xE2, icc) + testing::jpegSegment(0xE2, icc)),
       0xC0, "227x149"},
      {"scan data cut off", baseline.substr(0, segmentEnd(baseline, scan) + 50), 0xC0, "227x149"},
      {"nothing to read", "", 0, "0x0"},
      {"a PNG file", testing::makePng(6, 6), 0, "JPEG error #52"},
      {"no frame before the end", baseline.substr(0, frame) + "\xFF\xD9", 0, "JPEG error #50"},
      {"frame but no scan before the end", baseline.substr(0, scan) + "\xFF\xD9", 0xC0, "JPEG error #58"},
      {"12-bit samples", precision12, 0xC0, "JPEG error #13"},
      {"beyond the largest dimension", withFrameField(baseline, kWidth, 65501), 0xC0, "JPEG error #40"},
      {"height 0 (given by a DNL later)", withFrameField(baseline, kHeight, 0), 0xC0, "JPEG error #31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.frame != 0) {
      EXPECT_NE(segmentAt(c.data, c.frame), std::string::npos);
    }
    EXPECT_EQ(outcome(c.data), c.expected);
  }
}

TEST(ReadJpegSize, DataCutOffBeforeTheScanHeaderNameWhatIsMissing) {
  const std::string jpeg = makeJpeg();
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
  const std::string baseline = makeJpeg();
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

TEST(ReadJpegSize, LargeExifSegmentIsSkippedNotRead) {
  const size_t exifLength = 60 * 1024;
  const std::string jpeg = testing::withSegmentsAfterStart(makeJpeg(), testing::exifSegment(exifLength));

  testing::TempDir dir;
  testing::writeFile(dir / "exif.jpg", jpeg);
  ReadFile file = testing::openForReading(dir / "exif.jpg");
  ASSERT_TRUE(file.isOpen());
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
  const std::string jpeg = testing::withSegmentsAfterStart(makeJpeg(), testing::exifSegment(60 * 1024));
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

// `count` application segments that hold nothing: four bytes each.
std::string emptySegments(size_t count) {
  std::string out;
  out.reserve(4 * count);
  for (size_t i = 0; i < count; ++i) out += std::string("\xFF\xE1\x00\x02", 4);
  return out;
}

// A header costs at most 1 MiB read and 65,536 application or comment
// segments passed over; beyond that the data count as ended. The picture's
// own APP0 is one of the segments.
TEST(ReadJpegSize, ReadingIsBoundedWhateverTheData) {
  constexpr uint64_t kReadBudget = 1 << 20;
  constexpr size_t kSegmentBudget = 65536;
  const std::string jpeg = makeJpeg();
  const std::string start = jpeg.substr(0, 2);
  const std::string rest = jpeg.substr(2);
  const std::string bigSegment = testing::exifSegment(65533);
  std::string bigSegments;
  for (int i = 0; i < 40; ++i) bigSegments += bigSegment;
  const struct {
    const char* what;
    std::string data;
    const char* expected;
    uint64_t mostRead;
  } cases[] = {
      {"900 KiB of zeros before the segments", start + std::string(900 << 10, '\0') + rest, "227x149", kReadBudget},
      {"1.1 MiB of zeros: no frame within the budget", start + std::string(1100 << 10, '\0') + rest,
       "JPEG error #50", kReadBudget},
      {"as many segments as the budget", start + emptySegments(kSegmentBudget - 1) + rest, "227x149", kReadBudget},
      {"one segment more", start + emptySegments(kSegmentBudget) + rest, "JPEG error #50", kReadBudget},
      {"a million empty segments", start + emptySegments(1000000) + rest, "JPEG error #50",
       4 * kSegmentBudget + 4096},
      // 2.6 MB passed over by skipping, a block read after each.
      {"40 segments of 64 KB", start + bigSegments + rest, "227x149", 41 * 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryByteSource memory(c.data);
    CountingByteSource bytes(memory);
    EXPECT_EQ(outcome(bytes), c.expected);
    EXPECT_LE(bytes.bytesRead, c.mostRead);
  }
}

// A start marker on a file of a terabyte that holds nothing else (a hole):
// read up to the budget, then what the end of the data gives.
TEST(ReadJpegSize, StartMarkerBeforeATerabyteOfZerosReadsOneMebibyte) {
  testing::TempDir dir;
  const std::string path = dir / "x.jpg";
  testing::writeFile(path, "\xFF\xD8");
  std::error_code error;
  std::filesystem::resize_file(path, uint64_t{1} << 40, error);
  if (error) GTEST_SKIP() << "no sparse file of 1 TiB here";
  ReadFile file = testing::openForReading(path);
  ASSERT_TRUE(file.isOpen());
  FileByteSource fileBytes(file);
  CountingByteSource bytes(fileBytes);
  EXPECT_EQ(outcome(bytes), "JPEG error #50");
  EXPECT_EQ(bytes.bytesRead, 1u << 20);
}

}  // namespace
}  // namespace orvelta
