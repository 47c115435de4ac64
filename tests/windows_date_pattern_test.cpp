/*
 * Checks the conversion of Windows date pictures in two steps: the strftime pattern must match
 * exactly, and appendDateText must then render it as the expected text. A pattern that the
 * formatter renders differently therefore fails too.
 */
#include "platform/windows_date_pattern.h"

#include <gtest/gtest.h>

#include "export/date_text.h"

namespace orvelta {
namespace {

TEST(WindowsDatePicture, BecomesTheSameDateInStrftimeNotation) {
  // The run length picks the form: d gives 9, dd 09, ddd Thu and dddd Thursday. In "d'd''' M" the
  // quoted part holds a literal d and a doubled quote that stands for one, hence "9d' 6".
  static const struct {
    const char* picture;
    const char* pattern;
    const char* text;  // 2005-06-09
  } cases[] = {
      {"dd.MM.yyyy", "%d.%m.%Y", "09.06.2005"},   // de-DE on Windows
      {"d.M.yyyy", "%-d.%-m.%Y", "9.6.2005"},     // de-DE under wine
      {"M/d/yyyy", "%-m/%-d/%Y", "6/9/2005"},     // en-US
      {"yyyy-MM-dd", "%Y-%m-%d", "2005-06-09"},   // sv-SE
      {"dd/MM/yy", "%d/%m/%y", "09/06/05"},
      {"d/M/y", "%-d/%-m/%-y", "9/6/5"},
      {"yyyyy.MM", "%Y.%m", "2005.06"},
      {"ddd, MMM d", "%a, %b %-d", "Thu, Jun 9"},
      {"dddd, MMMM dd", "%A, %B %d", "Thursday, June 09"},
      {"dd 'de' MMMM", "%d de %B", "09 de June"},
      {"d'd''' M", "%-dd' %-m", "9d' 6"},
      {"''d", "'%-d", "'9"},
      {"dd 'offen", "%d offen", "09 offen"},  // an unended quote runs to the end
      {"gg yyyy", " %Y", " 2005"},
      {"100% dd", "100%% %d", "100% 09"},
      {"", "", ""},
  };
  // Day, month and two-digit year are all below ten, so padded and unpadded forms give different
  // text.
  TFileTime day;
  day.year = 2005;
  day.month = 6;
  day.day = 9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    const std::string pattern = strftimeFromWindowsDatePicture(c.picture);
    EXPECT_EQ(pattern, c.pattern);
    TRegionalSettings settings;
    settings.ShortDateFormat = pattern;
    std::string text;
    appendDateText(text, day, settings);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace orvelta
