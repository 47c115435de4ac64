#include "export/pictures/picture_probe.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;

std::string jpegBytes() { return testing::makeJpeg(); }  // 227 x 149
std::string bitmapBytes() { return testing::makeBitmap(40, 127, 32); }
std::string pngBytes() { return testing::makePng(127, 32); }

// Probes the entry `name` of `dir` as the walk does: through the folder's
// listing, with the folder path ending in the delimiter. `beforeProbe` runs
// between listing and probing. "WxH", or the error's message.
template <typename Action>
std::string probeEntry(const TempDir& dir, std::string_view name, Action beforeProbe) {
  auto listing = openDirListing(dir.path());
  if (!listing) return "no listing";
  TSearchRec entry;
  while (listing->next(entry)) {
    if (entry.Name != name) continue;
    beforeProbe();
    try {
      const TPictureSize size = probePicture(*listing, entry, ReadFile(), dir / "");
      return std::to_string(size.Width) + "x" + std::to_string(size.Height);
    } catch (const PictureError& error) {
      return error.what();
    }
  }
  return "not listed";
}

std::string probeEntry(const TempDir& dir, std::string_view name) {
  return probeEntry(dir, name, [] {});
}

TEST(ProbePicture, NameEndingChoosesTheProbe) {
  static const struct {
    const char* name;
    const char* expected;
  } jpegNamed[] = {
      {"IMG_0001.JPG", "227x149"}, {"Urlaub.Jpeg", "227x149"}, {"a.jpg", "227x149"},
      {"Karte.BMP", "Bitmap image is not valid"},  // the content never chooses
      {"a.jpe", "0x0"}, {"b.jfif", "0x0"}, {"c.dib", "0x0"}, {"d.png", "0x0"},
      {"e.jpg.txt", "0x0"}, {"jpg", "0x0"},
#ifndef _WIN32  // Windows drops a name's trailing blanks
      {"f.jpg ", "0x0"},
#endif
  };
  TempDir dir;
  for (const auto& c : jpegNamed) testing::writeFile(dir / c.name, jpegBytes());
  for (const auto& c : jpegNamed) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probeEntry(dir, c.name), c.expected);
  }
}

TEST(ProbePicture, ContentThatDoesNotFitTheName) {
  TempDir dir;
  testing::writeFile(dir / "a.jpg", pngBytes());
  testing::writeFile(dir / "a.bmp", pngBytes());
  testing::writeFile(dir / "Karte.BMP", bitmapBytes());
  testing::writeFile(dir / "bitmap.jpeg", bitmapBytes());
  testing::writeFile(dir / "empty.jpg", "");
  testing::writeFile(dir / "empty.bmp", "");
  EXPECT_EQ(probeEntry(dir, "a.jpg"), "JPEG error #52");
  EXPECT_EQ(probeEntry(dir, "a.bmp"), "Bitmap image is not valid");
  EXPECT_EQ(probeEntry(dir, "Karte.BMP"), "127x32");
  EXPECT_EQ(probeEntry(dir, "bitmap.jpeg"), "JPEG error #52");
  EXPECT_EQ(probeEntry(dir, "empty.jpg"), "0x0");
  EXPECT_EQ(probeEntry(dir, "empty.bmp"), "0x0");
}

#ifndef _WIN32  // Windows has no FIFOs
TEST(ProbePicture, FifoNamedLikeAPictureIsNeverOpened) {
  TempDir dir;
  if (::mkfifo((dir / "pipe.jpg").c_str(), 0666) != 0) GTEST_SKIP() << "cannot make a FIFO here";
  // Opening it for reading without O_NONBLOCK would wait for a writer.
  EXPECT_EQ(probeEntry(dir, "pipe.jpg"), "0x0");
}
#endif  // _WIN32

TEST(ProbePicture, FileThatCannotBeOpenedNamesItsFullPath) {
  TempDir dir;
  testing::writeFile(dir / "gone.jpg", jpegBytes());
  const std::string path = dir / "gone.jpg";
  EXPECT_EQ(probeEntry(dir, "gone.jpg", [&] { std::remove(path.c_str()); }), "Cannot open file " + path);
}

}  // namespace
}  // namespace orvelta
