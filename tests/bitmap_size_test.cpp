#include "export/bitmap_size.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "probe_outcome.h"
#include "test_support.h"

namespace orvelta {
namespace {

std::string outcome(ByteSource& bytes) { return testing::probeOutcome(ReadBitmapSize, bytes); }
std::string outcome(const std::string& data) { return testing::probeOutcome(ReadBitmapSize, data); }

void appendLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 24-bit bitmap file with the given header fields, its header `headerSize`
// bytes long and a few pixel bytes after it.
std::string bitmap(uint32_t headerSize, int32_t width, int32_t height, uint16_t planes = 1) {
  std::string out = "BM";
  appendLe(out, 0, 4);                   // file size
  appendLe(out, 0, 4);                   // reserved
  appendLe(out, 14 + headerSize, 4);     // pixel data
  appendLe(out, headerSize, 4);
  const int field = headerSize == 12 ? 2 : 4;
  appendLe(out, static_cast<uint32_t>(width), field);
  appendLe(out, static_cast<uint32_t>(height), field);
  appendLe(out, planes, 2);
  appendLe(out, 24, 2);                  // bits per pixel
  out.resize(14 + headerSize + 16, '\0');
  return out;
}

TEST(ReadBitmapSize, RealFiles) {
  static const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      // Every header size: core 12, OS/2 16 and 64, info 40, bit fields 52 and 56, 108, 124.
      {"bmp/image-rs/images/bmp/images/Core_1_Bit.bmp", "435x353"},
      {"bmp/pillow/bmp/q/pal8os2v2-16.bmp", "127x64"},
      {"bmp/pillow/bmp/q/pal8os2v2.bmp", "127x64"},
      {"bmp/pillow/bmp/g/pal8nonsquare.bmp", "127x32"},
      {"bmp/pillow/bmp/q/rgb32h52.bmp", "127x64"},
      {"bmp/pillow/bmp/q/rgba32h56.bmp", "127x64"},
      {"bmp/pillow/bmp/g/pal8v4.bmp", "127x64"},
      {"bmp/image-rs/images/bmp/images/V5_24_Bit.bmp", "435x353"},
      {"bmp/exiftool/BMP.bmp", "8x8"},
      // Stored top to bottom.
      {"bmp/pillow/bmp/g/pal8topdown.bmp", "127x64"},
      {"bmp/image-rs/images/bmp/images/Info_1_Bit_Top_Down.bmp", "6x6"},
      // Pixel data the header doesn't keep its promises on: the header decides.
      {"bmp/pillow/bmp/b/shortfile.bmp", "127x64"},
      {"bmp/pillow/bmp/b/reallybig.bmp", "3000000x2000000"},
      {"bmp/image-rs/bad/bmp/Bad_height.bmp", "6x2147483647"},
      // Planes 30000; width -127; header size 66; 6 bytes; a gzip file.
      {"bmp/pillow/bmp/b/badplanes.bmp", "Bitmap image is not valid"},
      {"bmp/pillow/bmp/b/badwidth.bmp", "Bitmap image is not valid"},
      {"bmp/pillow/bmp/b/badheadersize.bmp", "Bitmap image is not valid"},
      {"bmp/libjpeg-turbo-seed-corpora/afl-testcases/bmp/full/images/id:000131,src:000000,op:havoc,rep:8.bmp",
       "Stream read error"},
      {"bmp/libjpeg-turbo-seed-corpora/afl-testcases/bmp/full/images/"
       "id:002134,src:000470+001055,op:splice,rep:4,+cov.bmp",
       "Bitmap image is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(testing::probeOutcomeOfTestPicture(ReadBitmapSize, c.file), c.expected);
  }
}

TEST(ReadBitmapSize, HeaderRules) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const std::string info = bitmap(40, 640, 480);
  const struct {
    const char* what;
    std::string data;
    const char* expected;
  } cases[] = {
      {"empty", "", "0x0"},
      {"core header 640 x 480", bitmap(12, 640, 480), "640x480"},
      {"core sizes are unsigned", bitmap(12, 0xFFFF, 0xFFFF), "65535x65535"},
      {"top down", bitmap(40, 640, -480), "640x480"},
      {"tallest top down", bitmap(40, 640, kMin + 1), "640x2147483647"},
      {"1 byte", "B", "Stream read error"},
      {"10 bytes", info.substr(0, 10), "Stream read error"},
      {"13 bytes", info.substr(0, 13), "Stream read error"},
      {"file header only", info.substr(0, 14), "Bitmap image is not valid"},
      {"ends inside the info fields", info.substr(0, 27), "Bitmap image is not valid"},
      {"ends inside the core fields", bitmap(12, 640, 480).substr(0, 23), "Bitmap image is not valid"},
      {"signature BA", "BA" + info.substr(2), "Bitmap image is not valid"},
      {"planes 2", bitmap(40, 640, 480, 2), "Bitmap image is not valid"},
      {"planes 0 in a core header", bitmap(12, 640, 480, 0), "Bitmap image is not valid"},
      {"header size 41", bitmap(41, 640, 480), "Bitmap image is not valid"},
      {"header size 0", bitmap(0, 640, 480), "Bitmap image is not valid"},
      {"width 0", bitmap(40, 0, 480), "Bitmap image is not valid"},
      {"width -640", bitmap(40, -640, 480), "Bitmap image is not valid"},
      {"height 0", bitmap(40, 640, 0), "Bitmap image is not valid"},
      {"core height 0", bitmap(12, 640, 0), "Bitmap image is not valid"},
      {"height whose absolute value doesn't fit", bitmap(40, 640, kMin), "Bitmap image is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(c.data), c.expected);
  }
}

TEST(ReadBitmapSize, ReadsOnlyTheFirst28Bytes) {
  std::string data = bitmap(124, 4000, 3000);
  data.resize(4 * 1024 * 1024, '\x7F');
  MemoryByteSource memory(data);
  CountingByteSource bytes(memory);
  EXPECT_EQ(outcome(bytes), "4000x3000");
  EXPECT_EQ(bytes.bytesRead, 28u);
}

}  // namespace
}  // namespace orvelta
