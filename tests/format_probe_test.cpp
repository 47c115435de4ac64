// The probe with --formats all and --capture-date: which reader a file
// gets, and the numbers of the real pictures of many formats in corpus3.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "export/pictures/picture_probe.h"
#include "export/pictures/raw_prober.h"
#include "export/pictures/raw_size.h"
#include "export/pictures/unpack.h"
#include "format_fixtures.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace orvelta {
namespace {

using namespace orvelta::testing;

TProbeOptions allFormats(bool captureDate = false) {
  TProbeOptions options;
  options.Formats = TPictureFormats::fmAll;
  options.CaptureDate = captureDate;
  return options;
}

// "WxH" (and " taken" when a capture date was found), "not probed", or the
// error's message, for the file at `path` probed as a run with `options`.
std::string probeFile(const std::string& path, const TProbeOptions& options) {
  const std::string name = std::filesystem::path(path).filename().string();
  const PictureKind kind = pictureKindOf(name, options.Formats);
  if (kind == PictureKind::none) return "not probed";
  ReadFile file = openForReading(path);
  if (!file.isOpen()) return "cannot open";
  try {
    const TProbed probed = probeOpenPicture(kind, file, std::filesystem::file_size(path), options);
    return std::to_string(probed.Size.Width) + "x" + std::to_string(probed.Size.Height) +
           (probed.Exif.Captured ? " taken" : "");
  } catch (const PictureError& error) {
    return error.what();
  }
}

std::string heicBytes() {
  const std::string ftyp = box("ftyp", std::string("heic") + be(0, 4) + "mif1heic");
  const std::string infe = fullBox("infe", 2, 0, be(1, 2) + be(0, 2) + "hvc1" + std::string(1, '\0'));
  const std::string meta = fullBox(
      "meta", 0, 0,
      fullBox("pitm", 0, 0, be(1, 2)) + fullBox("iinf", 0, 0, be(1, 2) + infe) +
          box("iprp", box("ipco", fullBox("ispe", 0, 0, be(4032, 4) + be(3024, 4))) +
                          fullBox("ipma", 0, 0, be(1, 4) + be(1, 2) + "\x01\x81")));
  return ftyp + meta;
}

TEST(ProbeAllFormats, ContentPicksTheReaderAndTheNameOnlyWhetherToProbe) {
  TempDir dir;
  const std::string png = makePng(127, 32);
  const std::string jpeg = makeJpeg();
  const struct {
    const char* name;
    std::string bytes;
    const char* all;
    const char* jpegBmp;
  } cases[] = {
      {"phone.jpg", heicBytes(), "4032x3024", "JPEG error #52"},
      {"shot.jpg", png, "127x32", "JPEG error #52"},
      {"photo.PNG", jpeg, "227x149", "not probed"},
      {"photo.bmp", png, "127x32", "Bitmap image is not valid"},
      {"broken.jpg", "not a picture", "JPEG error #52", "JPEG error #52"},
      {"broken.heic", "not a picture", "HEIF error: no ftyp box", "not probed"},
      {"text.png", "hello", "PNG error: the data end inside the header", "not probed"},
      {"empty.avif", "", "0x0", "not probed"},
      {"cut.png", png.substr(0, 3), "PNG error: the data end inside the header", "not probed"},
      {"scan.TIFF", tiff(true, {{{256, 3, 1, 5}, {257, 3, 1, 4}}}), "5x4", "not probed"},
      {"image.btf", tiff(true, {{{256, 3, 1, 5}, {257, 3, 1, 4}}}), "not probed", "not probed"},
      {"noraw.nef", "x", "Raw error: no camera raw header", "not probed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / c.name, c.bytes);
    std::string all = c.all;
    if (std::string(c.name) == "noraw.nef" && !rawLibraryBuilt()) all = "0x0";
    EXPECT_EQ(probeFile(dir / c.name, allFormats()), all);
    EXPECT_EQ(probeFile(dir / c.name, TProbeOptions{}), c.jpegBmp);
  }
}

TEST(ProbeAllFormats, CaptureDateWithTheDefaultFormatsReadsJpegApp1) {
  TempDir dir;
  const std::string exif = exifTiff("2019:12:31 23:59:58");
  writeFile(dir / "a.jpg", withSegmentsAfterStart(makeJpeg(), jpegSegment(0xE1, "Exif" + std::string(2, '\0') + exif)));
  writeFile(dir / "b.jpg", makeJpeg());
  TProbeOptions options;
  options.CaptureDate = true;
  EXPECT_EQ(probeFile(dir / "a.jpg", options), "227x149 taken");
  EXPECT_EQ(probeFile(dir / "b.jpg", options), "227x149");
  EXPECT_EQ(probeFile(dir / "a.jpg", TProbeOptions{}), "227x149");
}

// The other Exif facts only when asked for: the date alone reads less, and
// a run that wants neither gets neither. JPEG with the default formats and
// PNG with all go the two ways the probe has.
TEST(ProbeAllFormats, ExifFactsOnlyWhenAskedFor) {
  TempDir dir;
  const std::string exif = exifBlock(false, {{0x010F, 2, {}, std::string("Nikon", 6)}, {0x0112, 3, {8}}},
                                     {{0x9003, 2, {}, std::string("2019:12:31 23:59:58", 20)}},
                                     {{5, 1, {1}}, {6, 5, {3, 2}}});
  writeFile(dir / "a.jpg", withSegmentsAfterStart(makeJpeg(), jpegSegment(0xE1, "Exif" + std::string(2, '\0') + exif)));
  writeFile(dir / "a.png", pngSignature() + pngIhdr(3, 2) + pngChunk("eXIf", exif) + pngChunk("IEND", ""));
  for (const bool all : {false, true}) {
    const std::filesystem::path path = dir / (all ? "a.png" : "a.jpg");
    SCOPED_TRACE(path.string());
    for (const int asked : {0, 1, 2}) {
      TProbeOptions options = all ? allFormats() : TProbeOptions{};
      options.CaptureDate = asked == 1;
      options.ExifFacts = asked == 2;
      ReadFile file = openForReading(path.string());
      ASSERT_TRUE(file.isOpen());
      const TExifFacts facts =
          probeOpenPicture(pictureKindOf(path.filename().string(), options.Formats), file,
                           std::filesystem::file_size(path), options)
              .Exif;
      EXPECT_EQ(facts.Captured.has_value(), asked != 0);
      EXPECT_EQ(facts.Make.value_or("-"), asked == 2 ? "Nikon" : "-");
      EXPECT_EQ(facts.Orientation.value_or(0), asked == 2 ? 8 : 0);
      EXPECT_EQ(facts.Altitude.value_or(0), asked == 2 ? -1.5 : 0);
    }
  }
}

// JPEG and BMP content go on from the block the signature was read from:
// the numbers, the errors and the capture date are those of the default
// formats, also where the header and the Exif block lie beyond that block
// and where the data end inside it.
TEST(ProbeAllFormats, JpegAndBitmapContentReadAsWithTheDefaultFormats) {
  TempDir dir;
  const std::string exif = jpegSegment(0xE1, "Exif" + std::string(2, '\0') + exifTiff("2019:12:31 23:59:58"));
  const std::string padding = jpegSegment(0xFE, std::string(6000, 'c'));
  const std::string bitmap = makeBitmap(40, 640, -480);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"small.jpg", makeJpeg()},
      {"exif-late.jpg", withSegmentsAfterStart(makeJpeg(), padding + exif)},
      {"exif-first.jpg", withSegmentsAfterStart(makeJpeg(), exif + padding)},
      {"cut.jpg", makeJpeg().substr(0, 100)},
      {"a.bmp", bitmap},
      {"core.bmp", makeBitmap(12, 7, 9)},
      {"cut.bmp", bitmap.substr(0, 20)},
      {"file-header-only.bmp", bitmap.substr(0, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / c.name, c.bytes);
    TProbeOptions dated;
    dated.CaptureDate = true;
    EXPECT_EQ(probeFile(dir / c.name, allFormats(true)), probeFile(dir / c.name, dated));
    EXPECT_EQ(probeFile(dir / c.name, allFormats()), probeFile(dir / c.name, TProbeOptions{}));
  }
  EXPECT_EQ(probeFile(dir / "exif-late.jpg", allFormats(true)), "227x149 taken");
  EXPECT_EQ(probeFile(dir / "a.bmp", allFormats()), "640x480");
}

struct CorpusCase {
  const char* path;  // below corpus3
  const char* expected;
};

std::filesystem::path corpus3() { return std::filesystem::path(testdataFolder()).parent_path() / "corpus3"; }

// Probes each file of `cases` that is there and compares it with what is
// expected; the names of the files that are missing, one list for the skip.
std::string checkCorpusFiles(std::span<const CorpusCase> cases) {
  std::string missing;
  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(c.path);
    const std::filesystem::path path = corpus3() / c.path;
    if (!std::filesystem::exists(path)) {
      missing += std::string(missing.empty() ? "" : ", ") + c.path;
      continue;
    }
    EXPECT_EQ(probeFile(path.string(), allFormats(true)), c.expected);
  }
  return missing;
}

// Skips the calling test when corpus3 is not there at all.
#define SKIP_WITHOUT_CORPUS3()                                                                  \
  do {                                                                                          \
    if (!std::filesystem::is_directory(corpus3()))                                              \
      GTEST_SKIP() << "no real pictures in " << corpus3().string();                             \
  } while (false)

// A file that is missing makes the test a skip that names it, after the
// others are checked: a fault in those still fails.
#define SKIP_IF_MISSING(missing)                                                                \
  do {                                                                                          \
    const std::string names = (missing);                                                        \
    if (!names.empty()) GTEST_SKIP() << "missing from " << corpus3().string() << ": " << names; \
  } while (false)

// The real pictures of many formats (../shared/corpus3): the numbers each
// format's definition gives, worked out from the files' own fields (and
// checked against other tools where they read the same thing).
TEST(ProbeAllFormats, RealFilesOfCorpus3) {
  SKIP_WITHOUT_CORPUS3();
  static const CorpusCase cases[] = {
      {"image-size/specs/images/valid/png/sample.png", "123x456"},
      {"image-size/specs/images/valid/png/sample_fried.png", "128x68"},  // CgBI first
      {"image-size/specs/images/valid/gif/sample.gif", "123x456"},
      {"image-size/specs/images/valid/webp/lossy.webp", "123x456"},
      {"image-size/specs/images/valid/webp/lossless.webp", "123x456"},
      {"image-size/specs/images/valid/webp/extended.webp", "123x456"},
      {"image-size/specs/images/valid/tiff/bigtiff-big-endian.tiff", "123x456"},
      {"image-size/specs/images/valid/heif/sample.heic", "123x456"},  // ispe 124, clap 123
      {"image-size/specs/images/valid/jxl/sample.jxl", "123x456"},
      {"image-size/specs/images/valid/jxl-stream/large_16_9.jxl", "1920x1080"},
      {"image-size/specs/images/valid/jxl-stream/min_large.jxl", "257x257"},
      {"avif-sample-images/kimono.avif", "722x1024"},
      {"avif-sample-images/kimono.rotate90.avif", "1024x722"},  // stored turned, irot not applied
      {"avif-sample-images/kimono.crop.avif", "385x330"},
      {"avif-sample-images/kimono.mirror-vertical.rotate270.crop.avif", "330x385"},
      {"avif-sample-images/fox.profile0.8bpc.yuv420.odd-width.odd-height.avif", "1203x799"},
      {"avif-sample-images/star-8bpc.avifs", "not probed"},
      {"libheif/tests/data/rainbow-451x461.heic", "451x461"},
      {"libheif/tests/data/lightning_mini.heif", "256x256"},
      {"libheif/fuzzing/data/corpus/avif32-mini.heif", "32x32"},
      {"libheif/fuzzing/data/corpus/hevc32.heif", "32x32"},  // ispe 64, clap 32
      {"metadata-extractor-images/heic/exif-at-eof.heic", "3024x4032 taken"},
      {"metadata-extractor-images/tif/BigTIFF/BigTIFFSubIFD4.tif", "64x64"},
      {"metadata-extractor-images/tif/multipage.tif", "4670x6170"},
      {"metadata-extractor-images/webp/Nikon D1X.webp", "600x391 taken"},
      {"metadata-extractor-images/nef/Issue 247-1.nef", "2000x3008 taken"},  // a JPEG by content
      {"imagesize_py/test/images/test_vp8x.webp", "200x1"},
      {"exiv2/test/data/Reagan.jxl", "200x130 taken"},
      {"exiv2/test/data/Reagan.tiff", "200x130 taken"},
      {"exiv2/test/data/IMG_3578.heic", "4032x3024 taken"},
      {"exiv2/test/data/avif.avif", "1920x1080 taken"},
      {"exiv2/test/data/exiv2-bug1199.webp", "1200x800 taken"},
      {"exiv2/test/data/1343_exif.png", "200x100"},
      {"metadata-extractor-images/png/sampleWithExifData.png", "256x256"},
      {"exiv2/test/data/imagemagick.png", "320x211 taken"},     // hex Exif in tEXt
      {"exiv2/test/data/ReaganSmallPng.png", "200x130 taken"},  // hex Exif in zTXt
      {"exiftool/t/images/JXL2.jxl", "200x130"},  // a brob Exif box without DateTimeOriginal
      {"exiv2/test/data/issue_9292_sony_6_right_top.HIF", "4672x7008 taken"},
      {"exiv2/test/data/Sony.HIF", "8640x5760 taken"},
  };
  SKIP_IF_MISSING(checkCorpusFiles(cases));
}

// Camera raws of corpus3: the visible area the raw library gives.
TEST(ProbeAllFormats, RawFilesOfCorpus3) {
  if (!rawLibraryBuilt()) GTEST_SKIP() << "built without the raw library";
  SKIP_WITHOUT_CORPUS3();
  static const CorpusCase raws[] = {
      {"exiftool/t/images/Nikon.nef", "3039x2014 taken"},
      {"exiftool/t/images/DNG.dng", "3474x2314 taken"},
      {"exiftool/t/images/CanonRaw.cr3", "6024x4020 taken"},
      {"exiftool/t/images/Panasonic.rw2", "3664x2754 taken"},
      {"exiftool/t/images/FujiFilm.raf", "3584x3583 taken"},
      {"exiftool/t/images/CanonRaw.crw", "3088x2056"},
      {"exiftool/t/images/Minolta.mrw", "3272x2456 taken"},
      {"exiv2/test/data/IMG_1361.dng", "4032x3024 taken"},
      // Pruned of their image data: the raw library refuses them.
      {"exiftool/t/images/CanonRaw.cr2", "Raw error: Unsupported file format or not RAW file"},
  };
  const std::string missing = checkCorpusFiles(raws);
  // The raw library's object is kept from file to file: nothing of the
  // refused file or of the one before carries over, in either order. (A
  // file missing here is already named.)
  {
    SCOPED_TRACE("again");
    const CorpusCase again[] = {raws[3], raws[8], raws[0], raws[5], raws[3]};
    checkCorpusFiles(again);
  }
  SKIP_IF_MISSING(missing);
}

// The places besides each format's own Exif field, in real files of
// ../shared/corpus4: the date and, for one, a block that has none.
TEST(ProbeAllFormats, RealFilesOfCorpus4KeepingExifElsewhere) {
  const std::filesystem::path corpus = std::filesystem::path(testdataFolder()).parent_path() / "corpus4";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no real pictures in " << corpus.string();
  const struct {
    const char* path;
    const char* expected;
    bool packed;
  } cases[] = {
      {"generated/jxl-jpeg-recompressed-exif.jxl", "641x427 2020-02-29 08:00:00", true},  // brob
      {"libavif/tests/data/paris_icc_exif_xmp.png", "403x302 2022-08-22 20:30:46", true},  // zTXt
      {"heif-conformance/conformance_files/C034.heic", "1280x720 2016-02-15 09:37:31", false},  // no offset field
      // A brob Exif block with DateTime only: not the capture date.
      {"kimageformats/autotests/read/jxl/compressed_exif.jxl", "842x469", true},
  };
  std::string missing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::filesystem::path path = corpus / c.path;
    if (!std::filesystem::exists(path) || (c.packed && !(unpackingBuilt(Packing::zlib) && unpackingBuilt(Packing::brotli)))) {
      missing += std::string(" ") + c.path;
      continue;
    }
    ReadFile file = openForReading(path.string());
    ASSERT_TRUE(file.isOpen());
    const TProbed probed = probeOpenPicture(pictureKindOf(path.filename().string(), TPictureFormats::fmAll), file,
                                            std::filesystem::file_size(path), allFormats(true));
    std::string text = std::to_string(probed.Size.Width) + "x" + std::to_string(probed.Size.Height);
    if (const std::optional<TFileTime>& t = probed.Exif.Captured) {
      char date[32];
      std::snprintf(date, sizeof date, " %04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t->year), t->month, t->day,
                    t->hour, t->minute, t->second);
      text += date;
    }
    EXPECT_EQ(text, c.expected);
  }
  if (!missing.empty()) GTEST_SKIP() << "missing, or built without zlib or Brotli:" << missing;
}

#ifndef _WIN32
// The console exporter's columns: the capture date after the date column,
// or last without it.
TEST(ProbeAllFormats, ExporterWritesTheCaptureDateColumn) {
  TempDir dir;
  const std::string exif = exifTiff("2019:12:31 23:59:58");
  writeFile(dir / "a.png", pngSignature() + pngIhdr(3, 2) + pngChunk("eXIf", exif) + pngChunk("IEND", ""));
  writeFile(dir / "b.jpg", makeJpeg());
  ASSERT_EQ(testing::runExporter({"--formats", "all", "--capture-date", "--no-size", "--no-extension", "--no-date",
                                  dir.path()},
                                 "LC_ALL=C ")
                .exitCode,
            0);
  const std::string rows = readFile(dir / "Fotos_Vemlo.txt");
  EXPECT_NE(rows.find("a.png;;3;2;12/31/19 23:59:58\r\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("b.jpg;;227;149;\r\n"), std::string::npos) << rows;
  ASSERT_EQ(testing::runExporter({"--capture-date", "--no-size", "--no-extension", "--no-dimensions", dir.path()},
                                 "LC_ALL=C ")
                .exitCode,
            0);
  const std::string dated = readFile(dir / "Fotos_Vemlo.txt");
  // a.png is not probed with the default formats: its capture column is empty.
  const size_t row = dated.find("a.png;;");
  ASSERT_NE(row, std::string::npos);
  const std::string line = dated.substr(row, dated.find("\r\n", row) - row);
  EXPECT_EQ(line.back(), ';') << line;
}
#endif

}  // namespace
}  // namespace orvelta
