#include "platform/regional_settings.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>
#include "test_support.h"

// Settings from the C library's locales (nl_langinfo): Windows reads its
// own, tested in regional_settings_win32_test.cpp.
#ifndef _WIN32

namespace orvelta {
namespace {

struct Derived {
  bool twelveHour;
  bool leadingZero;
  const char* separator;
  bool markerFirst;
};

void expectDerived(const TRegionalSettings& settings, const Derived& expected) {
  EXPECT_EQ(settings.TwelveHour, expected.twelveHour);
  EXPECT_EQ(settings.HourLeadingZero, expected.leadingZero);
  EXPECT_EQ(settings.TimeSeparator, expected.separator);
  EXPECT_EQ(settings.MarkerFirst, expected.markerFirst);
}

TEST(DeriveRegionalSettings, ReadsTheHourFieldOfTheTimeFormat) {
  static const struct {
    const char* timeFormat;
    const char* amPmFormat;
    Derived expected;
  } cases[] = {
      // Composites are looked through; %r takes the locale's 12-hour format.
      {"%T", "", {false, true, ":", false}},
      {"%R", "", {false, true, ":", false}},
      {"%r", "%I:%M:%S %p", {true, true, ":", false}},
      {"%r", "%p %I:%M:%S", {true, true, ":", true}},
      {"%r", "", {true, true, ":", false}},    // the C library's own 12-hour form
      {"%r", "%r", {true, true, ":", false}},  // a self-reference ends there
      {"%H:%M:%S", "%I:%M:%S %p", {false, true, ":", false}},
      // Leading zero: %H/%I have one, %k/%l not; flags override.
      {"%k:%M:%S", "", {false, false, ":", false}},
      {"%l:%M:%S %p", "%l:%M:%S %p", {true, false, ":", false}},
      {"%-H:%M", "", {false, false, ":", false}},
      {"%_I:%M %p", "", {true, false, ":", false}},
      {"%0k:%M", "", {false, true, ":", false}},
      // E/O modifiers do not hide the field.
      {"%OI:%OM:%OS %p", "%OI:%OM:%OS %p", {true, true, ":", false}},
      {"%OH:%OM:%OS", "", {false, true, ":", false}},
      // The separator is the text after the hour, up to the next field.
      {"%H.%M.%S", "", {false, true, ".", false}},
      {"kl. %H.%M %z", "", {false, true, ".", false}},
      {"%H\xe6\x99\x82%M\xe5\x88\x86%S\xe7\xa7\x92", "", {false, true, "\xe6\x99\x82", false}},
      {"%H%M%S", "", {false, true, "", false}},
      // AM/PM first only when it stands before the hour; a zone name does not count.
      {"%p%I.%M.%S %Z", "%p%I.%M.%S %Z", {true, true, ".", true}},
      {"%Z %I:%M:%S %p", "%Z %I:%M:%S %p", {true, true, ":", false}},
      {"%I:%M:%S.%P", "", {true, true, ":", false}},
      // A 12-hour time format without AM/PM places it as the 12-hour format does.
      {"%I:%M:%S", "%p %I:%M:%S", {true, true, ":", true}},
      // A 24-hour locale keeps its clock even when its 12-hour format puts AM/PM first.
      {"%H\xec\x8b\x9c %M\xeb\xb6\x84 %S\xec\xb4\x88", "%p %I\xec\x8b\x9c %M\xeb\xb6\x84 %S\xec\xb4\x88",
       {false, true, "\xec\x8b\x9c ", false}},
      // No hour at all: 24 hours, leading zero, ":".
      {"%M:%S", "%I:%M:%S %p", {false, true, ":", false}},
      {"", "", {false, true, ":", false}},
      {"%", "", {false, true, ":", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("T_FMT \"") + c.timeFormat + "\", T_FMT_AMPM \"" + c.amPmFormat + "\"");
    expectDerived(deriveRegionalSettings("%d.%m.%Y", c.timeFormat, c.amPmFormat, "vorm.", "nachm."), c.expected);
  }
}

TEST(DeriveRegionalSettings, KeepsDatePatternAndMarkerTextsAsGiven) {
  const TRegionalSettings settings = deriveRegionalSettings("%-d/%-m/%y", "%r", "%I:%M:%S %p", "a.m.", "");
  EXPECT_EQ(settings.ShortDateFormat, "%-d/%-m/%y");
  EXPECT_EQ(settings.AmText, "a.m.");
  EXPECT_EQ(settings.PmText, "");
}

TEST(ReadRegionalSettings, RealLocales) {
  static const struct {
    const char* locale;
    const char* dateFormat;
    Derived expected;
    const char* am;
    const char* pm;
  } cases[] = {
      {"de_DE.UTF-8", "%d.%m.%Y", {false, true, ":", false}, "", ""},
      {"en_US.UTF-8", "%m/%d/%Y", {true, true, ":", false}, "AM", "PM"},
      {"C", "%m/%d/%y", {false, true, ":", false}, "AM", "PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const testing::ThreadLocale locale(c.locale);
    if (!locale.available()) GTEST_SKIP() << "locale " << c.locale << " is not installed (package locales-all)";
    const TRegionalSettings settings = readRegionalSettings();
    EXPECT_EQ(settings.ShortDateFormat, c.dateFormat);
    expectDerived(settings, c.expected);
    EXPECT_EQ(settings.AmText, c.am);
    EXPECT_EQ(settings.PmText, c.pm);
  }
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
