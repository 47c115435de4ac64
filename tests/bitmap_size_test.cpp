/*
 * Checks ReadBitmapSize through its outcome as text: a size such as "640x480", or the message of
 * the error it ended with. One table runs over picture files, a second over headers built in
 * memory, some of them cut short or altered, and a last test counts the bytes taken from the
 * source. The table rows run under SCOPED_TRACE with EXPECT_EQ, so a failure names its row and the
 * later rows still run.
 */
#include "export/pictures/bitmap_size.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "probe_outcome.h"
#include "test_support.h"

namespace orvelta {
namespace {

// Takes a source the caller keeps, so that the last test can read the byte count afterwards; the
// string overload serves the table of built headers.
std::string outcome(ByteSource& bytes) { return testing::probeOutcome(ReadBitmapSize, bytes); }
std::string outcome(const std::string& data) { return testing::probeOutcome(ReadBitmapSize, data); }

using testing::makeBitmap;

TEST(ReadBitmapSize, RealFiles) {
  ORVELTA_SKIP_WITHOUT_TESTDATA();
  // The path of the last row is two adjacent literals that the compiler joins; a comma between
  // them would turn the second half into the expected text.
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

// The cut lengths sit on the borders between outcomes. No bytes at all give "0x0" without an
// error, 1 to 13 bytes end inside the 14-byte file header and give a read error, and from 14 bytes
// on a missing field makes the bitmap invalid. 27 and 23 are one byte short of the end of the
// planes field, at 28 in an info header and 24 in a core header.
TEST(ReadBitmapSize, HeaderRules) {
  // A negative height means top down and is reported without its sign. The minimum, -2147483648,
  // has no positive counterpart in 32 bits and is refused, while one more gives 2147483647 and
  // passes.
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Valid as it stands, so the rows that cut it or replace its first two bytes fail for that
  // change alone.
  const std::string info = makeBitmap(40, 640, 480);
  const struct {
    const char* what;
    std::string data;
    const char* expected;
  } cases[] = {
      {"empty", "", "0x0"},
      {"core header 640 x 480", makeBitmap(12, 640, 480), "640x480"},
      {"OS/2 header of 16", makeBitmap(16, 127, 64), "127x64"},
      {"bit fields header 52", makeBitmap(52, 127, 64), "127x64"},
      {"bit fields header 56", makeBitmap(56, 127, 64), "127x64"},
      {"OS/2 header of 64", makeBitmap(64, 127, 64), "127x64"},
      {"header 108", makeBitmap(108, 127, 64), "127x64"},
      {"header 124", makeBitmap(124, 435, 353), "435x353"},
      {"more pixels than the file holds", makeBitmap(40, 3000000, 2000000), "3000000x2000000"},
      {"header size 66", makeBitmap(66, 127, 64), "Bitmap image is not valid"},
      {"core sizes are unsigned", makeBitmap(12, 0xFFFF, 0xFFFF), "65535x65535"},
      {"top down", makeBitmap(40, 640, -480), "640x480"},
      {"tallest top down", makeBitmap(40, 640, kMin + 1), "640x2147483647"},
      {"1 byte", "B", "Stream read error"},
      {"10 bytes", info.substr(0, 10), "Stream read error"},
      {"13 bytes", info.substr(0, 13), "Stream read error"},
      {"file header only", info.substr(0, 14), "Bitmap image is not valid"},
      {"ends inside the info fields", info.substr(0, 27), "Bitmap image is not valid"},
      {"ends inside the core fields", makeBitmap(12, 640, 480).substr(0, 23), "Bitmap image is not valid"},
      {"signature BA", "BA" + info.substr(2), "Bitmap image is not valid"},
      {"planes 2", makeBitmap(40, 640, 480, 2), "Bitmap image is not valid"},
      {"planes 0 in a core header", makeBitmap(12, 640, 480, 0), "Bitmap image is not valid"},
      {"header size 41", makeBitmap(41, 640, 480), "Bitmap image is not valid"},
      {"header size 0", makeBitmap(0, 640, 480), "Bitmap image is not valid"},
      {"width 0", makeBitmap(40, 0, 480), "Bitmap image is not valid"},
      {"width -640", makeBitmap(40, -640, 480), "Bitmap image is not valid"},
      {"height 0", makeBitmap(40, 640, 0), "Bitmap image is not valid"},
      {"core height 0", makeBitmap(12, 640, 0), "Bitmap image is not valid"},
      {"height whose absolute value doesn't fit", makeBitmap(40, 640, kMin), "Bitmap image is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(c.data), c.expected);
  }
}

// 28 bytes are the 14 of the file header plus header size, width and height at 4 each and planes
// at 2. The 4 MiB of data make any read beyond them show in the count, which must match exactly.
TEST(ReadBitmapSize, ReadsOnlyTheFirst28Bytes) {
  std::string data = makeBitmap(124, 4000, 3000);
  data.resize(4 * 1024 * 1024, '\x7F');
  MemoryByteSource memory(data);
  CountingByteSource bytes(memory);
  EXPECT_EQ(outcome(bytes), "4000x3000");
  EXPECT_EQ(bytes.bytesRead, 28u);
}

}  // namespace
}  // namespace orvelta
