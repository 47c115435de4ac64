#pragma once

#include <string>

#include "platform/file_time.h"
#include "platform/regional_settings.h"

namespace orvelta {

// Appends the date column's text for `time`: the date in the short date
// pattern, then, unless the time of day is 00:00:00, a blank and the time
// built from the hour (leading zero per setting, 12-hour clock per setting),
// the time separator, two-digit minutes, the separator, two-digit seconds,
// with the AM/PM text after a blank or, when the settings put it first,
// before the time followed by a blank.
void appendDateText(std::string& out, const TFileTime& time, const TRegionalSettings& settings);

}  // namespace orvelta
