#include "export/date_text.h"

#include <array>
#include <climits>
#include <ctime>
#include <string>
#include <string_view>

#include "export/text/text.h"

namespace orvelta {
namespace {

int64_t floorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor < 0) ? quotient - 1 : quotient;
}

int64_t floorMod(int64_t value, int64_t divisor) { return value - floorDiv(value, divisor) * divisor; }

// The date text is put together in a small buffer on the stack and reaches
// the row in one append: appending it to the row character by character took
// about twice as long, and this runs once per file.
class TextBuffer {
 public:
  explicit TextBuffer(std::string& out) : out_(out) {}
  ~TextBuffer() { flush(); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  void put(char c) {
    if (used_ == kSize) flush();
    data_[used_++] = c;
  }

  void put(std::string_view text) {
    if (text.size() <= 2 && kSize - used_ >= 2) {  // separators: no call to copy them
      for (const char c : text) data_[used_++] = c;
      return;
    }
    if (text.size() > kSize - used_) {
      flush();
      if (text.size() > kSize) {
        out_.append(text);
        return;
      }
    }
    text.copy(data_ + used_, text.size());
    used_ += text.size();
  }

  // `value` in at least two places, padded with `pad` ('0' or ' ') or, for
  // pad 0, not at all.
  void putTwoPlaces(int64_t value, char pad) {
    if (value < 0 || value >= 100 || kSize - used_ < 2) {
      if (pad != 0 && value >= 0 && value < 10) put(pad);
      putDecimal(value);
      return;
    }
    const int small = static_cast<int>(value);
    if (small >= 10) {
      data_[used_++] = static_cast<char>('0' + small / 10);
    } else if (pad != 0) {
      data_[used_++] = pad;
    }
    data_[used_++] = static_cast<char>('0' + small % 10);
  }

  // Decimal, "-" first when negative, as many digits as needed.
  void putDecimal(int64_t value) {
    char digits[kDecimalDigitsMax];
    char* end = digits + sizeof digits;
    const char* begin = formatDecimal(end, value);
    put(std::string_view(begin, static_cast<size_t>(end - begin)));
  }

  void flush() {
    out_.append(data_, used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kSize = 96;
  std::string& out_;
  char data_[kSize];
  size_t used_ = 0;
};

// A date pattern's conversion: "%", flags, width, E/O modifier, letter.
struct Conversion {
  size_t end = 0;     // one past the letter
  char flag = 0;      // the last flag given, or 0
  bool plain = true;  // at most one of the flags "-", "_", "0"; no width, no modifier
  char letter = 0;    // 0 when the pattern ends after the "%"
};

bool isFlag(char c) { return c == '_' || c == '-' || c == '0' || c == '^' || c == '#'; }

bool isPlainLetter(char c) { return !isFlag(c) && !(c >= '0' && c <= '9') && c != 'E' && c != 'O'; }

Conversion readConversion(std::string_view pattern, size_t begin) {
  Conversion conversion;
  size_t i = begin + 1;
  int flags = 0;
  while (i < pattern.size() && isFlag(pattern[i])) {
    conversion.flag = pattern[i++];
    ++flags;
  }
  const size_t widthBegin = i;
  while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
  const bool hasWidth = i != widthBegin;
  const bool modified = i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O');
  if (modified) ++i;
  if (i < pattern.size()) conversion.letter = pattern[i++];
  conversion.end = i;
  conversion.plain = flags <= 1 && conversion.flag != '^' && conversion.flag != '#' && !hasWidth && !modified;
  return conversion;
}

// Padding of a two-place number under a flag: "-" none, "_" blank, "0" zero.
char padFor(char flag, char usual) {
  switch (flag) {
    case '-': return 0;
    case '_': return ' ';
    case '0': return '0';
    default: return usual;
  }
}

// Writes the conversions the C library would write the same way for every
// locale; returns false for the rest. Years take as many digits as they need,
// with "-" before the year 0 (1 BC) and earlier.
bool putFastConversion(TextBuffer& out, const Conversion& conversion, const TFileTime& time) {
  if (!conversion.plain) return false;
  const char flag = conversion.flag;
  switch (conversion.letter) {
    case 'd': out.putTwoPlaces(time.day, padFor(flag, '0')); return true;
    case 'e': out.putTwoPlaces(time.day, padFor(flag, ' ')); return true;
    case 'm': out.putTwoPlaces(time.month, padFor(flag, '0')); return true;
    case 'y': out.putTwoPlaces(floorMod(time.year, 100), padFor(flag, '0')); return true;
    default: break;
  }
  if (flag != 0) return false;
  switch (conversion.letter) {
    case 'Y': out.putDecimal(time.year); return true;
    case 'C': out.putDecimal(floorDiv(time.year, 100)); return true;
    case 'D':
      out.putTwoPlaces(time.month, '0');
      out.put('/');
      out.putTwoPlaces(time.day, '0');
      out.put('/');
      out.putTwoPlaces(floorMod(time.year, 100), '0');
      return true;
    case 'F':
      out.putDecimal(time.year);
      out.put('-');
      out.putTwoPlaces(time.month, '0');
      out.put('-');
      out.putTwoPlaces(time.day, '0');
      return true;
    case '%': out.put('%'); return true;
    case 't': out.put('\t'); return true;
    default: return false;
  }
}

// Days since 1970-01-01 of a proleptic Gregorian date (years counted from
// 1 March, so that the leap day ends the year; eras of 400 years).
int64_t daysFromCivil(int64_t year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = floorDiv(y, 400);
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool isLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int clampInt(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// The broken-down time the C library formats from, with weekday and day of
// the year worked out here. A year beyond what it holds is clamped.
std::tm brokenDownTime(const TFileTime& time) {
  constexpr int64_t kMinYear = static_cast<int64_t>(INT_MIN) + 1900;
  constexpr int64_t kMaxYear = static_cast<int64_t>(INT_MAX);
  const int64_t year = time.year < kMinYear ? kMinYear : (time.year > kMaxYear ? kMaxYear : time.year);
  const int month = clampInt(time.month, 1, 12);
  const int day = clampInt(time.day, 1, 31);
  static constexpr std::array<int, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

  std::tm broken{};
  broken.tm_year = static_cast<int>(year - 1900);
  broken.tm_mon = month - 1;
  broken.tm_mday = day;
  broken.tm_hour = time.hour;
  broken.tm_min = time.minute;
  broken.tm_sec = time.second;
  broken.tm_wday = static_cast<int>(floorMod(daysFromCivil(year, month, day) + 4, 7));  // 1970-01-01 was a Thursday
  broken.tm_yday = kDaysBeforeMonth[static_cast<size_t>(month - 1)] + day - 1 + (month > 2 && isLeapYear(year) ? 1 : 0);
  broken.tm_isdst = -1;
  return broken;
}

// Any other conversion (month names, weekdays, eras, alternative digits) is
// the C library's, in the process's LC_TIME locale.
void putLibraryConversion(TextBuffer& out, std::string_view conversionText, const TFileTime& time) {
  std::array<char, 32> format{};
  if (conversionText.size() >= format.size()) {  // an absurd width: shown as written
    out.put(conversionText);
    return;
  }
  conversionText.copy(format.data(), conversionText.size());
  const std::tm broken = brokenDownTime(time);
  std::array<char, 256> text;
  const size_t length = std::strftime(text.data(), text.size(), format.data(), &broken);
  out.put(std::string_view(text.data(), length));
}

// Writes the date part; returns false when the C library wrote some of it
// (its texts follow the process's locale, not only the day).
bool putDate(TextBuffer& out, const TFileTime& time, std::string_view pattern) {
  bool ownTextOnly = true;
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '%') {
      out.put(pattern[i++]);
      continue;
    }
    // "%" and a letter is nearly every pattern's whole story.
    if (i + 1 < pattern.size() && isPlainLetter(pattern[i + 1])) {
      Conversion simple;
      simple.end = i + 2;
      simple.letter = pattern[i + 1];
      if (putFastConversion(out, simple, time)) {
        i = simple.end;
        continue;
      }
    }
    const Conversion conversion = readConversion(pattern, i);
    if (conversion.letter == 0) {  // a lone "%" at the end
      out.put(pattern.substr(i));
      return ownTextOnly;
    }
    if (!putFastConversion(out, conversion, time)) {
      putLibraryConversion(out, pattern.substr(i, conversion.end - i), time);
      ownTextOnly = false;
    }
    i = conversion.end;
  }
  return ownTextOnly;
}

// The files of a folder mostly share their day, so the last date part is
// kept with the pattern and the day it was made for, and used again while
// both are the same. Only a text that depends on nothing else is kept.
struct DateMemo {
  bool valid = false;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  std::string pattern;
  std::string text;

  bool holds(const TFileTime& time, const std::string& forPattern) const {
    return valid && day == time.day && month == time.month && year == time.year && pattern == forPattern;
  }
};

}  // namespace

void appendDateText(std::string& out, const TFileTime& time, const TRegionalSettings& settings) {
  thread_local DateMemo memo;
  if (!memo.holds(time, settings.ShortDateFormat)) {
    memo.text.clear();
    bool ownTextOnly = false;
    {
      TextBuffer date(memo.text);
      ownTextOnly = putDate(date, time, settings.ShortDateFormat);
    }
    memo.valid = ownTextOnly;
    memo.year = time.year;
    memo.month = time.month;
    memo.day = time.day;
    memo.pattern = settings.ShortDateFormat;
  }
  TextBuffer text(out);
  text.put(memo.text);
  if (time.hour == 0 && time.minute == 0 && time.second == 0) return;

  text.put(' ');
  // A locale without AM/PM texts gets no marker and no blank for it.
  const std::string& marker = time.hour < 12 ? settings.AmText : settings.PmText;
  const bool withMarker = settings.TwelveHour && !marker.empty();
  if (withMarker && settings.MarkerFirst) {
    text.put(marker);
    text.put(' ');
  }
  int hour = time.hour;
  if (settings.TwelveHour) hour = (hour % 12 == 0) ? 12 : hour % 12;
  text.putTwoPlaces(hour, settings.HourLeadingZero ? '0' : 0);
  text.put(settings.TimeSeparator);
  text.putTwoPlaces(time.minute, '0');
  text.put(settings.TimeSeparator);
  text.putTwoPlaces(time.second, '0');
  if (withMarker && !settings.MarkerFirst) {
    text.put(' ');
    text.put(marker);
  }
}

}  // namespace orvelta
