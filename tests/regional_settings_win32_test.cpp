// The date column of a Windows user reads as Windows itself writes the
// short date and the time of the same locale.

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "export/date_text.h"
#include "platform/regional_settings.h"

namespace orvelta {
namespace {

std::string utf8(const wchar_t* text) {
  char out[256];
  // Passing -1 converts up to and including the terminating null, so the returned length counts
  // it: L"de-DE" gives 6 and the string keeps 5 bytes. A failed conversion, such as text over 256
  // bytes, returns 0 and yields an empty string.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return length > 0 ? std::string(out, static_cast<size_t>(length - 1)) : std::string();
}

// "short date time" as GetDateFormatEx and GetTimeFormatEx write it.
std::string asWindowsWritesIt(const wchar_t* locale, const SYSTEMTIME& time) {
  wchar_t date[128];
  wchar_t clock[128];
  // LOCALE_NOUSEROVERRIDE keeps the user's own format changes out, so the expected text follows
  // from the locale name. A failure returns a phrase that shows up in the mismatch.
  if (GetDateFormatEx(locale, DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE, &time, nullptr, date, 128, nullptr) == 0) return "no date";
  if (GetTimeFormatEx(locale, LOCALE_NOUSEROVERRIDE, &time, nullptr, clock, 128) == 0) return "no time";
  return utf8(date) + " " + utf8(clock);
}

TEST(ReadRegionalSettings, DateColumnAsWindowsWritesDateAndTime) {
  static const wchar_t* const locales[] = {L"de-DE", L"en-US", L"en-GB", L"fr-FR", L"ja-JP", L"ko-KR", L"sv-SE"};
  // Afternoon tells 14 from 2 PM, 9:05:08 shows whether the hour is padded, and midnight and noon
  // are both hour 12 on a twelve-hour clock.
  static const WORD clocks[][3] = {{14, 3, 22}, {9, 5, 8}, {0, 0, 2}, {12, 30, 0}};
  for (const wchar_t* locale : locales) {
    const std::string name = utf8(locale);
    SCOPED_TRACE(name);
    const TRegionalSettings settings = readRegionalSettings(name);
    for (const auto& clock : clocks) {
      SYSTEMTIME time{};
      time.wYear = 2005;
      time.wMonth = 6;
      // Single-digit day and month expose padding: 09.06.2005 in German, 6/9/2005 in US English.
      time.wDay = 9;
      time.wHour = clock[0];
      time.wMinute = clock[1];
      time.wSecond = clock[2];
      TFileTime fileTime;
      fileTime.year = 2005;
      fileTime.month = 6;
      fileTime.day = 9;
      fileTime.hour = clock[0];
      fileTime.minute = clock[1];
      fileTime.second = clock[2];
      std::string column;
      appendDateText(column, fileTime, settings);
      EXPECT_EQ(column, asWindowsWritesIt(locale, time));
    }
  }
}

// Fixed values pin single fields, which the comparison of whole strings cannot tell apart.
TEST(ReadRegionalSettings, GermanAndUsClocks) {
  const TRegionalSettings german = readRegionalSettings("de-DE");
  EXPECT_FALSE(german.TwelveHour);
  EXPECT_TRUE(german.HourLeadingZero);
  EXPECT_EQ(german.TimeSeparator, ":");
  const TRegionalSettings us = readRegionalSettings("en-US");
  EXPECT_TRUE(us.TwelveHour);
  EXPECT_FALSE(us.HourLeadingZero);
  EXPECT_EQ(us.AmText, "AM");
  EXPECT_EQ(us.PmText, "PM");
  EXPECT_FALSE(us.MarkerFirst);
  EXPECT_EQ(us.ShortDateFormat, "%-m/%-d/%Y");
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
