#include "export/date_text.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <time.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include "test_support.h"

namespace orvelta {
namespace {

#ifdef _WIN32
// The Windows C run-time knows no locales by these names; the Windows
// regional settings have tests of their own.
constexpr const char* kLocaleMissing = " is a C library locale that Windows does not have";
#else
constexpr const char* kLocaleMissing = " is not installed (package locales-all)";
#endif

std::string dateText(const TFileTime& time, const TRegionalSettings& settings) {
  std::string out = "row;";
  appendDateText(out, time, settings);
  EXPECT_EQ(out.substr(0, 4), "row;") << "appends, keeps what is there";
  return out.substr(4);
}

TFileTime at(int64_t year, int month, int day, int hour, int minute, int second) {
  TFileTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

TEST(DateText, RealLocales) {
  static const struct {
    const char* locale;
    TFileTime time;
    const char* expected;
  } cases[] = {
      {"de_DE.UTF-8", at(2005, 6, 19, 14, 3, 22), "19.06.2005 14:03:22"},
      {"de_DE.UTF-8", at(2005, 6, 19, 0, 0, 0), "19.06.2005"},
      {"de_DE.UTF-8", at(2005, 6, 19, 0, 5, 8), "19.06.2005 00:05:08"},
      // en_US writes its 12-hour time with %I: the hour keeps its leading zero.
      {"en_US.UTF-8", at(2005, 6, 19, 14, 3, 22), "06/19/2005 02:03:22 PM"},
      {"en_US.UTF-8", at(2005, 6, 19, 0, 0, 0), "06/19/2005"},
      {"en_US.UTF-8", at(2005, 6, 19, 0, 5, 8), "06/19/2005 12:05:08 AM"},
      {"en_US.UTF-8", at(2005, 6, 19, 12, 0, 2), "06/19/2005 12:00:02 PM"},
      {"C", at(2005, 6, 19, 14, 3, 22), "06/19/05 14:03:22"},
      {"C", at(2005, 6, 19, 0, 0, 0), "06/19/05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const testing::ThreadLocale locale(c.locale);
    if (!locale.available()) GTEST_SKIP() << "locale " << c.locale << kLocaleMissing;
    EXPECT_EQ(dateText(c.time, readRegionalSettings()), c.expected);
  }
}

TRegionalSettings settings24(const char* date, const char* separator, bool leadingZero) {
  TRegionalSettings settings;
  settings.ShortDateFormat = date;
  settings.TimeSeparator = separator;
  settings.HourLeadingZero = leadingZero;
  return settings;
}

TRegionalSettings settings12(const char* date, bool leadingZero, bool markerFirst, const char* am = "AM",
                             const char* pm = "PM") {
  TRegionalSettings settings = settings24(date, ":", leadingZero);
  settings.TwelveHour = true;
  settings.MarkerFirst = markerFirst;
  settings.AmText = am;
  settings.PmText = pm;
  return settings;
}

TEST(DateText, TimeFromTheSettings) {
  static const struct {
    TRegionalSettings settings;
    TFileTime time;
    const char* expected;
  } cases[] = {
      // US English as a desktop that turns the leading zero off shows it.
      {settings12("%-m/%-d/%Y", false, false), at(2005, 6, 19, 14, 3, 22), "6/19/2005 2:03:22 PM"},
      {settings24("%d.%m.%Y", ":", false), at(2005, 6, 19, 7, 3, 22), "19.06.2005 7:03:22"},
      {settings24("%d.%m.%Y", ".", true), at(2005, 6, 19, 7, 3, 22), "19.06.2005 07.03.22"},
      {settings24("%Y-%m-%d", " h ", true), at(2005, 6, 19, 7, 3, 2), "2005-06-19 07 h 03 h 02"},
      // The clock runs 12, 1, ..., 11 in each half of the day.
      {settings12("%d.%m.%Y", true, false), at(2005, 6, 19, 0, 0, 2), "19.06.2005 12:00:02 AM"},
      {settings12("%d.%m.%Y", true, false), at(2005, 6, 19, 1, 0, 0), "19.06.2005 01:00:00 AM"},
      {settings12("%d.%m.%Y", true, false), at(2005, 6, 19, 11, 59, 58), "19.06.2005 11:59:58 AM"},
      {settings12("%d.%m.%Y", true, false), at(2005, 6, 19, 12, 0, 0), "19.06.2005 12:00:00 PM"},
      {settings12("%d.%m.%Y", true, false), at(2005, 6, 19, 23, 59, 58), "19.06.2005 11:59:58 PM"},
      {settings12("%d.%m.%Y", true, false), at(2005, 6, 19, 0, 0, 0), "19.06.2005"},
      // Marker first, with the locale's own texts.
      {settings12("%Y/%m/%d", false, true, "\xec\x98\xa4\xec\xa0\x84", "\xec\x98\xa4\xed\x9b\x84"),
       at(2005, 6, 19, 14, 3, 22), "2005/06/19 \xec\x98\xa4\xed\x9b\x84 2:03:22"},
      {settings12("%Y/%m/%d", false, true), at(2005, 6, 19, 9, 30, 0), "2005/06/19 AM 9:30:00"},
      // A 12-hour locale without AM/PM texts writes no marker and no blank for it.
      {settings12("%d/%m/%Y", true, false, "", ""), at(2005, 6, 19, 14, 3, 22), "19/06/2005 02:03:22"},
      {settings12("%d/%m/%Y", true, true, "", ""), at(2005, 6, 19, 14, 3, 22), "19/06/2005 02:03:22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(dateText(c.time, c.settings), c.expected);
  }
}

TEST(DateText, YearsBeyondThePackedRange) {
  const TRegionalSettings german = settings24("%d.%m.%Y", ":", true);
  static const struct {
    TFileTime time;
    const char* expected;
  } cases[] = {
      {at(1979, 12, 31, 23, 59, 59), "31.12.1979 23:59:59"},
      {at(2108, 1, 1, 0, 0, 1), "01.01.2108 00:00:01"},
      {at(1601, 1, 1, 0, 0, 0), "01.01.1601"},
      {at(5, 3, 1, 12, 0, 0), "01.03.5 12:00:00"},
      {at(-44, 3, 15, 11, 0, 0), "15.03.-44 11:00:00"},
      {at(275760, 9, 13, 0, 0, 0), "13.09.275760"},
      {at(std::numeric_limits<int64_t>::max(), 12, 31, 23, 59, 59), "31.12.9223372036854775807 23:59:59"},
      {at(std::numeric_limits<int64_t>::min(), 1, 1, 0, 0, 0), "01.01.-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(dateText(c.time, german), c.expected);
  }
}

// Checked against, or handed to, the GNU C library's strftime: the Windows
// C library knows fewer conversions, and ends the program on the others.
#ifndef _WIN32
// The conversions written without the C library must read exactly as the
// C library writes them.
TEST(DateText, OwnConversionsMatchTheCLibrary) {
  static const char* const patterns[] = {
      "%d.%m.%Y", "%m/%d/%y", "%e.%m.%Y", "%-d/%-m/%y", "%_m|%0e|%-e|%_d|%-y", "%D", "%F", "[%C] [%y] [%Y]",
      "100%% %t done", "%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5",
  };
  static const int64_t years[] = {-12345, -1001, -100, -99, -1, 0, 5, 99, 999, 1000, 1979, 1980, 2005, 2107, 2108, 9999, 10000, 123456};
  static const int monthDays[][2] = {{1, 1}, {2, 29}, {6, 9}, {12, 31}};
  for (const char* pattern : patterns) {
    for (const int64_t year : years) {
      for (const auto& md : monthDays) {
        const TFileTime time = at(year, md[0], md[1], 0, 0, 0);
        std::tm broken{};
        broken.tm_year = static_cast<int>(year - 1900);
        broken.tm_mon = md[0] - 1;
        broken.tm_mday = md[1];
        char expected[128];
        const size_t length = std::strftime(expected, sizeof expected, pattern, &broken);
        SCOPED_TRACE(std::string(pattern) + " for the year " + std::to_string(year));
        EXPECT_EQ(dateText(time, settings24(pattern, ":", true)), std::string(expected, length));
      }
    }
  }
}

// Names, weekdays and week numbers come from the C library, from fields the
// date text fills in itself; checked against the C library's own calendar.
TEST(DateText, OtherConversionsGetTheRightWeekdayAndDayOfYear) {
  const char* pattern = "%a %A %b %B %j %u %w %U %G-%V %Oy %Ey";
  for (int64_t seconds = -62135596800LL; seconds < 253402300800LL; seconds += 86400LL * 7919 + 3601) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm broken{};
    ASSERT_NE(gmtime_r(&t, &broken), nullptr);
    char expected[256];
    const size_t length = std::strftime(expected, sizeof expected, pattern, &broken);
    const TFileTime time = at(broken.tm_year + 1900LL, broken.tm_mon + 1, broken.tm_mday, 0, 0, 0);
    SCOPED_TRACE(std::to_string(broken.tm_year + 1900) + "-" + std::to_string(broken.tm_mon + 1) + "-" +
                 std::to_string(broken.tm_mday));
    EXPECT_EQ(dateText(time, settings24(pattern, ":", true)), std::string(expected, length));
  }
}
#endif  // _WIN32

TEST(DateText, NamesFollowTheLocale) {
  const testing::ThreadLocale locale("de_DE.UTF-8");
  if (!locale.available()) GTEST_SKIP() << "locale de_DE.UTF-8" << kLocaleMissing;
  EXPECT_EQ(dateText(at(2005, 6, 19, 14, 3, 22), settings24("%a, %e. %B %Y", ":", true)),
            "So, 19. Juni 2005 14:03:22");
}

#ifndef _WIN32  // the GNU C library's strftime, as above
TEST(DateText, OddPatternsAreWrittenNotTrusted) {
  const TFileTime time = at(2005, 6, 19, 0, 0, 0);
  EXPECT_EQ(dateText(time, settings24("", ":", true)), "");
  EXPECT_EQ(dateText(time, settings24("%d.%m.%", ":", true)), "19.06.%");
  EXPECT_EQ(dateText(time, settings24("%10d|%^b", ":", true)), "0000000019|JUN");
  // A width too large for any column is shown as written rather than formatted.
  EXPECT_EQ(dateText(time, settings24("%0000000000000000000000000000000000000009999Y", ":", true)),
            "%0000000000000000000000000000000000000009999Y");
  // Fields out of their ranges and far years still give text.
  const TFileTime junk = at(std::numeric_limits<int64_t>::max(), 13, 0, 0, 0, 1);
  EXPECT_FALSE(dateText(junk, settings24("%A %B %j %Y", ":", true)).empty());
}
#endif  // _WIN32

}  // namespace
}  // namespace orvelta
