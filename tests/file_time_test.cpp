#include "platform/file_time.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// Time zones as TZ and the C library give them: Windows converts with its
// own zones, tested in file_time_win32_test.cpp.
#ifndef _WIN32

namespace orvelta {
namespace {

// Runs a test in a given time zone and puts the previous one back afterwards.
class FileTimeInZone : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    resetLocalTimeCache();
  }

  // False when the zone's data are not installed (package tzdata).
  bool useZone(const std::string& zone) {
    if (!remembered_) {
      const char* previous = std::getenv("TZ");
      if (previous != nullptr) saved_ = previous;
      remembered_ = true;
    }
    if (zone != "UTC" && access(("/usr/share/zoneinfo/" + zone).c_str(), R_OK) != 0) return false;
    setenv("TZ", zone.c_str(), 1);
    tzset();
    resetLocalTimeCache();
    return true;
  }

 private:
  bool remembered_ = false;
  std::optional<std::string> saved_;
};

// What the C library says, in the form localFileTime promises.
TFileTime expectedTime(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm broken {};
  EXPECT_NE(localtime_r(&t, &broken), nullptr);
  TFileTime time;
  time.year = broken.tm_year + 1900LL;
  time.month = broken.tm_mon + 1;
  time.day = broken.tm_mday;
  time.hour = broken.tm_hour;
  time.minute = broken.tm_min;
  time.second = broken.tm_sec;
  if (time.year >= 1980 && time.year <= 2107) time.second &= ~1;
  return time;
}

std::string show(const TFileTime& time) {
  char text[96];
  snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(time.year), time.month,
           time.day, time.hour, time.minute, time.second);
  return text;
}

void expectLikeTheCLibrary(int64_t seconds) {
  SCOPED_TRACE("at " + std::to_string(seconds));
  const std::string expected = show(expectedTime(seconds));
  EXPECT_EQ(show(localFileTime(seconds)), expected) << "first call";
  EXPECT_EQ(show(localFileTime(seconds)), expected) << "from the cache";
}

// Instants around zone transitions, one second either side, and far times.
const int64_t kBerlinInstants[] = {
    0, -1, 1, 86399, -86401,
    -2422054409LL, -2422054408LL, -2422054407LL,  // 1893-04-01: local mean time +0:53:28 ends
    -1693706401LL, -1693706400LL,                 // 1916-04-30: first summer time
    1111885199LL, 1111885200LL, 1111885201LL,     // 2005-03-27 02:00 -> 03:00
    1130633999LL, 1130634000LL, 1130634001LL,     // 2005-10-30 03:00 -> 02:00, the hour shown twice
    1130630400LL, 1130632200LL, 1130636700LL,
    315529199LL, 315529200LL, 315529201LL,        // 1980-01-01 00:00 local
    4354815599LL, 4354815600LL, 4354815601LL,     // 2108-01-01 00:00 local
    4102444800LL, 7258118400LL, 100000000000LL,   // 2100, 2200, about 5138
    -62135596800LL, -62135596801LL,               // year 1, year 0
    -100000000000LL,
};

TEST_F(FileTimeInZone, BerlinAgreesWithTheCLibrary) {
  if (!useZone("Europe/Berlin")) GTEST_SKIP() << "time zone data missing (package tzdata)";
  for (const int64_t seconds : kBerlinInstants) expectLikeTheCLibrary(seconds);
  // Every few hours over decades, so the cache is filled, hit and overwritten.
  for (int64_t seconds = -1000000000LL; seconds < 2000000000LL; seconds += 19 * 3600 + 1777) {
    expectLikeTheCLibrary(seconds);
  }
}

// Zones whose transitions fall inside a UTC hour: a remembered hour must not
// give the offset of the wrong side.
TEST_F(FileTimeInZone, TransitionsInsideAnHour) {
  static const struct {
    const char* zone;
    int64_t transition;
  } cases[] = {
      {"Australia/Lord_Howe", 1130599800LL},  // 2005-10-30 02:00 local, forward 30 minutes at 15:30 UTC
      {"America/St_Johns", 1112499060LL},     // 2005-04-03 00:01 local, zone -3:30
      {"America/St_Johns", 1130639460LL},     // 2005-10-30 00:01 local, back one hour
      {"Asia/Kathmandu", 504901800LL},        // 1986-01-01, +5:30 -> +5:45 at 18:30 UTC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    if (!useZone(c.zone)) GTEST_SKIP() << "time zone data missing (package tzdata)";
    // The hour's first second goes first, so its offset is tried for the whole hour.
    const int64_t hour = c.transition - ((c.transition % 3600) + 3600) % 3600;
    for (int64_t seconds = hour - 3600; seconds < hour + 7200; seconds += 61) expectLikeTheCLibrary(seconds);
    expectLikeTheCLibrary(c.transition - 1);
    expectLikeTheCLibrary(c.transition);
  }
}

TEST_F(FileTimeInZone, SecondsAreEvenOnlyInThePackedYears) {
  ASSERT_TRUE(useZone("UTC"));
  static const struct {
    int64_t seconds;
    int second;
  } cases[] = {
      {315532799LL, 59},   // 1979-12-31 23:59:59
      {315532801LL, 0},    // 1980-01-01 00:00:01
      {1119189803LL, 22},  // 2005-06-19 14:03:23
      {4354819199LL, 58},  // 2107-12-31 23:59:59
      {4354819201LL, 1},   // 2108-01-01 00:00:01
      {-1LL, 59},          // 1969-12-31 23:59:59
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(localFileTime(c.seconds).second, c.second);
  }
}

TEST_F(FileTimeInZone, AbsurdTimesAreClampedNotOverflowed) {
  ASSERT_TRUE(useZone("UTC"));
  const TFileTime late = localFileTime(std::numeric_limits<int64_t>::max());
  const TFileTime early = localFileTime(std::numeric_limits<int64_t>::min());
  EXPECT_GT(late.year, 1000000000LL);
  EXPECT_LT(early.year, -999000000LL);
  for (const TFileTime& time : {late, early}) {
    SCOPED_TRACE(show(time));
    EXPECT_TRUE(time.month >= 1 && time.month <= 12);
    EXPECT_TRUE(time.day >= 1 && time.day <= 31);
    EXPECT_TRUE(time.hour >= 0 && time.hour <= 23);
    EXPECT_TRUE(time.minute >= 0 && time.minute <= 59);
    EXPECT_TRUE(time.second >= 0 && time.second <= 59);
  }
  EXPECT_EQ(show(localFileTime(std::numeric_limits<int64_t>::max() - 1)), show(late));
}

TEST_F(FileTimeInZone, ResetAfterAZoneChangeForgetsTheOldOffsets) {
  ASSERT_TRUE(useZone("UTC"));
  EXPECT_EQ(show(localFileTime(1119189802LL)), "2005-06-19 14:03:22");
  if (!useZone("Asia/Tokyo")) GTEST_SKIP() << "time zone data missing (package tzdata)";
  EXPECT_EQ(show(localFileTime(1119189802LL)), "2005-06-19 23:03:22");
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
