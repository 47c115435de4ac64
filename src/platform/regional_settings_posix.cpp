#include "platform/regional_settings.h"

#include <langinfo.h>

#include <string_view>

namespace orvelta {
namespace {

// What the C library shows for %r when a locale has no 12-hour format.
constexpr std::string_view kDefaultAmPmFormat = "%I:%M:%S %p";

// One conversion of a time format: "%", optional flags and width, an optional
// E or O modifier, and the conversion character.
struct Conversion {
  size_t begin = 0;
  size_t end = 0;  // one past the conversion character
  char flag = 0;   // the last of the flags "_-0^#", or 0
  char letter = 0;
};

bool isFlag(char c) { return c == '_' || c == '-' || c == '0' || c == '^' || c == '#'; }

// Reads the conversion starting at format[begin] == '%'. A "%" at the very
// end has no letter.
Conversion readConversion(std::string_view format, size_t begin) {
  Conversion conversion;
  conversion.begin = begin;
  size_t i = begin + 1;
  while (i < format.size() && isFlag(format[i])) conversion.flag = format[i++];
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
  if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
  if (i < format.size()) conversion.letter = format[i++];
  conversion.end = i;
  return conversion;
}

// Replaces the composite conversions by what they stand for, so that the hour
// field can be found: %T and %R by their 24-hour forms, %r by the locale's
// 12-hour format. German locales give "%T", US English "%r".
std::string expandComposites(std::string_view format, std::string_view amPmFormat, bool insideAmPm) {
  std::string expanded;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      expanded.push_back(format[i++]);
      continue;
    }
    const Conversion conversion = readConversion(format, i);
    switch (conversion.letter) {
      case 'T':
        expanded.append("%H:%M:%S");
        break;
      case 'R':
        expanded.append("%H:%M");
        break;
      case 'r':
        // A 12-hour format that names %r itself would never end; it is taken
        // as the default form there.
        if (insideAmPm) {
          expanded.append(kDefaultAmPmFormat);
        } else {
          expanded.append(expandComposites(amPmFormat.empty() ? kDefaultAmPmFormat : amPmFormat, {}, true));
        }
        break;
      default:
        expanded.append(format.substr(i, conversion.end - i));
        break;
    }
    i = conversion.end;
  }
  return expanded;
}

bool isHourLetter(char c) { return c == 'H' || c == 'I' || c == 'k' || c == 'l'; }
bool isMarkerLetter(char c) { return c == 'p' || c == 'P'; }

// Where the hour and AM/PM fields of an expanded format stand.
struct TimeLayout {
  bool hasHour = false;
  Conversion hour;
  std::string separator;  // literal text right after the hour field
  size_t marker = std::string_view::npos;
};

TimeLayout readLayout(std::string_view format) {
  TimeLayout layout;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    const Conversion conversion = readConversion(format, i);
    if (!layout.hasHour && isHourLetter(conversion.letter)) {
      layout.hasHour = true;
      layout.hour = conversion;
      const size_t next = format.find('%', conversion.end);
      layout.separator = std::string(format.substr(conversion.end, next - conversion.end));
    }
    if (layout.marker == std::string_view::npos && isMarkerLetter(conversion.letter)) layout.marker = i;
    i = conversion.end;
  }
  return layout;
}

}  // namespace

TRegionalSettings deriveRegionalSettings(const std::string& dateFormat, const std::string& timeFormat,
                                         const std::string& timeFormatAmPm, const std::string& amText,
                                         const std::string& pmText) {
  TRegionalSettings settings;
  settings.ShortDateFormat = dateFormat;
  settings.AmText = amText;
  settings.PmText = pmText;

  const TimeLayout layout = readLayout(expandComposites(timeFormat, timeFormatAmPm, false));
  // No hour to learn from: the defaults stand, the 24-hour clock with a
  // leading zero and ":".
  if (!layout.hasHour) return settings;

  const char letter = layout.hour.letter;
  const char flag = layout.hour.flag;
  // %H and %I pad with zeros, %k and %l with blanks; the flags "-" and "_"
  // drop the zero, "0" asks for it.
  settings.HourLeadingZero = (letter == 'H' || letter == 'I') ? (flag != '-' && flag != '_') : flag == '0';
  settings.TwelveHour = letter == 'I' || letter == 'l';
  settings.TimeSeparator = layout.separator;

  if (settings.TwelveHour) {
    size_t marker = layout.marker;
    size_t hour = layout.hour.begin;
    if (marker == std::string_view::npos) {
      // The time format has no AM/PM field: place it as the 12-hour format does.
      const TimeLayout amPm = readLayout(expandComposites("%r", timeFormatAmPm, false));
      marker = amPm.marker;
      hour = amPm.hour.begin;
    }
    settings.MarkerFirst = marker != std::string_view::npos && marker < hour;
  } else {
    settings.MarkerFirst = false;
  }
  return settings;
}

TRegionalSettings readRegionalSettings() {
  return deriveRegionalSettings(nl_langinfo(D_FMT), nl_langinfo(T_FMT), nl_langinfo(T_FMT_AMPM),
                                nl_langinfo(AM_STR), nl_langinfo(PM_STR));
}

}  // namespace orvelta
