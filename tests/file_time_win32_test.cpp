// Windows converts file times with its own zones (the system's, or one a
// test chooses), each date with the offset its zone gives that date.

#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/file_time.h"

namespace orvelta {
namespace {

std::string show(const TFileTime& time) {
  char text[96];
  snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(time.year), time.month,
           time.day, time.hour, time.minute, time.second);
  return text;
}

class FileTimeInWindowsZone : public ::testing::Test {
 protected:
  void TearDown() override { useTimeZone("UTC"); }  // as every test runs
};

TEST_F(FileTimeInWindowsZone, EachDateHasItsOwnOffset) {
  ASSERT_TRUE(useTimeZone("W. Europe Standard Time"));
  static const struct {
    int64_t seconds;
    const char* local;
  } cases[] = {
      {1119189802LL, "2005-06-19 16:03:22"},  // summer: +2
      {1105358400LL, "2005-01-10 13:00:00"},  // winter: +1
      {1111885199LL, "2005-03-27 01:59:58"},  // the last second before summer time
      {1111885200LL, "2005-03-27 03:00:00"},
      {1130633999LL, "2005-10-30 02:59:58"},  // the last second of summer time
      {1130634000LL, "2005-10-30 02:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(show(localFileTime(c.seconds)), c.local);
  }
  ASSERT_TRUE(useTimeZone("Tokyo Standard Time"));
  EXPECT_EQ(show(localFileTime(1119189802LL)), "2005-06-19 23:03:22");
  EXPECT_FALSE(useTimeZone("Keine Zone"));
  EXPECT_EQ(show(localFileTime(1119189802LL)), "2005-06-19 23:03:22");
}

// The packed form's two-second steps only between 1980 and 2107; outside
// them the true time, from 1601 (the first FILETIME) to 30827 (the last
// SYSTEMTIME year), and beyond them the nearest end.
TEST_F(FileTimeInWindowsZone, TrueDatesOutsideThePackedYears) {
  ASSERT_TRUE(useTimeZone("UTC"));
  static const struct {
    int64_t seconds;
    const char* local;
  } cases[] = {
      {315532799LL, "1979-12-31 23:59:59"},
      {315532801LL, "1980-01-01 00:00:00"},
      {4354819199LL, "2107-12-31 23:59:58"},
      {4354819201LL, "2108-01-01 00:00:01"},
      {-1LL, "1969-12-31 23:59:59"},
      {-11644473600LL, "1601-01-01 00:00:00"},
      {910670515199LL, "30827-12-31 23:59:59"},
      {std::numeric_limits<int64_t>::min(), "1601-01-01 00:00:00"},
      {std::numeric_limits<int64_t>::max(), "30827-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(show(localFileTime(c.seconds)), c.local);
  }
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
