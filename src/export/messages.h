#pragma once

#include <cstdint>
#include <string>

namespace orvelta {

// The run state of a run whose rows could not be kept beside the tables
// (the database of --sqlite); the tables themselves are complete.
inline constexpr int32_t kRowSinkFailed = 103;

// The German text for a run state code ("Unbekannter Fehler" for codes
// without one).
const char* runStateMessage(int32_t state);

// The message box text of a failed run:
// "Ein Fehler (N) ist aufgetreten !" CR LF message " !".
std::string runErrorText(int32_t state);

// An error text as the default error box shows it: "." appended unless the
// text is empty or its last byte is "." or lower.
std::string errorBoxText(const std::string& message);

}  // namespace orvelta
