/*
 * Pins how libjpeg's message codes become error numbers: codes that release 6a has map one to one
 * onto 0 to 71, and the others give 1000 plus the library's value.
 */
#include "export/pictures/jpeg_codes.h"

#include <cstdio>
#include <set>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <jerror.h>

namespace orvelta {
namespace {

TEST(JpegErrorNumber, CodesKeepTheirRelease6aNumbers) {
  static const struct {
    int code;
    // Written as a literal, so a shift in the jerror.h enum can't move both sides together.
    int expected;
  } cases[] = {
      {JMSG_NOMESSAGE, 0},     {JERR_ARITH_NOTIMPL, 1},  {JERR_BAD_DCTSIZE, 6},
      {JERR_BAD_HUFF_TABLE, 28},  // renamed; release 6a's "bogus DHT counts"
      {JERR_FILE_READ, 35},    {JERR_IMAGE_TOO_BIG, 40}, {JERR_NO_IMAGE, 50},
      {JERR_NO_SOI, 52},       {JERR_SOF_NO_SOS, 58},    {JERR_SOF_UNSUPPORTED, 59},
      {JERR_XMS_WRITE, 71},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(jpegErrorNumber(c.code), c.expected);
  }
}

TEST(JpegErrorNumber, CodesRelease6aLacksShowTheLibrarysNumberAbove1000) {
  // JMSG_LASTMSGCODE is the enum's end marker, one past the last real message.
  for (const int code : {static_cast<int>(JERR_BAD_DCT_COEF), static_cast<int>(JERR_BAD_CROP_SPEC),
                         static_cast<int>(JERR_BAD_DROP_SAMPLING), static_cast<int>(JMSG_LASTMSGCODE)}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(jpegErrorNumber(code), 1000 + code);
  }
}

TEST(JpegErrorNumber, EveryRelease6aNumberBelongsToExactlyOneCode) {
  // A multiset keeps duplicates: count 0 means no code gives the number, 2 that two codes share
  // it.
  std::multiset<int> numbers;
  for (int code = 0; code < JMSG_LASTMSGCODE; ++code) numbers.insert(jpegErrorNumber(code));
  for (int number = 0; number <= 71; ++number) {
    EXPECT_EQ(numbers.count(number), 1u) << "number " << number;
  }
}

}  // namespace
}  // namespace orvelta
