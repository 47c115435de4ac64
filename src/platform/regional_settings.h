#pragma once

#include <string>

namespace orvelta {

// The user's regional settings for the date column.
struct TRegionalSettings {
  // Short date pattern in strftime notation, used unchanged ("%d.%m.%Y").
  std::string ShortDateFormat = "%m/%d/%y";
  std::string TimeSeparator = ":";
  bool HourLeadingZero = true;
  bool TwelveHour = false;
  std::string AmText = "AM";
  std::string PmText = "PM";
  bool MarkerFirst = false;  // the AM/PM text stands before the time
};

// Derives the settings from a locale's date and time formats as
// nl_langinfo gives them (D_FMT, T_FMT, T_FMT_AMPM, AM_STR, PM_STR).
TRegionalSettings deriveRegionalSettings(const std::string& dateFormat,
                                         const std::string& timeFormat,
                                         const std::string& timeFormatAmPm,
                                         const std::string& amText,
                                         const std::string& pmText);

// The settings of the process's current LC_TIME locale. The caller sets the
// locale from the environment once at start-up.
TRegionalSettings readRegionalSettings();

#ifdef _WIN32
// The settings of the Windows locale `localeName` ("de-DE") as it comes,
// without the user's changes to it.
TRegionalSettings readRegionalSettings(const std::string& localeName);
#endif

}  // namespace orvelta
