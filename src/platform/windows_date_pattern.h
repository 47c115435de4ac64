#pragma once

#include <string>
#include <string_view>

namespace orvelta {

// A Windows short date picture ("dd.MM.yyyy", "M/d/yyyy") in the strftime
// notation of TRegionalSettings::ShortDateFormat ("%d.%m.%Y", "%-m/%-d/%Y").
// Text in single quotes is literal ('' is one quote); era letters (g) are
// dropped, as the Gregorian calendar needs none.
std::string strftimeFromWindowsDatePicture(std::string_view picture);

}  // namespace orvelta
