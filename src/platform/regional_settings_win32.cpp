#include "platform/regional_settings.h"

#include <windows.h>

#include "platform/text_win32.h"
#include "platform/windows_date_pattern.h"

namespace orvelta {
namespace {

// One of a locale's settings as text; empty when the locale has none. For
// the user's own locale Windows gives the user's changes to it unless
// `type` holds LOCALE_NOUSEROVERRIDE, also when the locale is named.
std::string localeText(const wchar_t* locale, LCTYPE type) {
  wchar_t text[128];
  const int length = GetLocaleInfoEx(locale, type, text, static_cast<int>(std::size(text)));
  if (length <= 1) return {};
  return toUtf8(std::wstring_view(text, static_cast<size_t>(length - 1)));
}

// A numeric setting ("0", "1"); `fallback` when the locale has none.
int localeNumber(const wchar_t* locale, LCTYPE type, int fallback) {
  DWORD value = 0;
  if (GetLocaleInfoEx(locale, type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value),
                      sizeof value / sizeof(wchar_t)) == 0) {
    return fallback;
  }
  return static_cast<int>(value);
}

// The settings Windows keeps for its own short date and time, one value
// each: the same ones the regional settings dialog shows.
TRegionalSettings readLocale(const wchar_t* locale, LCTYPE overrides) {
  TRegionalSettings settings;
  const std::string picture = localeText(locale, overrides | LOCALE_SSHORTDATE);
  if (!picture.empty()) settings.ShortDateFormat = strftimeFromWindowsDatePicture(picture);
  if (std::string separator = localeText(locale, overrides | LOCALE_STIME); !separator.empty()) {
    settings.TimeSeparator = separator;
  }
  settings.HourLeadingZero = localeNumber(locale, overrides | LOCALE_ITLZERO, 1) != 0;
  settings.TwelveHour = localeNumber(locale, overrides | LOCALE_ITIME, 1) == 0;
  settings.AmText = localeText(locale, overrides | LOCALE_S1159);
  settings.PmText = localeText(locale, overrides | LOCALE_S2359);
  settings.MarkerFirst = localeNumber(locale, overrides | LOCALE_ITIMEMARKPOSN, 0) != 0;
  return settings;
}

}  // namespace

TRegionalSettings readRegionalSettings() { return readLocale(LOCALE_NAME_USER_DEFAULT, 0); }

TRegionalSettings readRegionalSettings(const std::string& localeName) {
  std::wstring name;
  if (!toWide(localeName, name)) return TRegionalSettings{};
  return readLocale(name.c_str(), LOCALE_NOUSEROVERRIDE);
}

}  // namespace orvelta
