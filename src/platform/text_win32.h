#pragma once

// Text and path conversions at the edge of the Windows layer: the program
// holds UTF-8, the wide Win32 calls take UTF-16. Included by *_win32.cpp only.

#include <string>
#include <string_view>

namespace orvelta {

// UTF-8 to UTF-16; false for text that is not valid UTF-8.
bool toWide(std::string_view text, std::wstring& out);

// UTF-16 to UTF-8. A lone surrogate (a name no other system can spell)
// becomes U+FFFD.
std::string toUtf8(std::wstring_view text);

// The form of `path` for the wide file calls: made absolute against the
// current folder, "/" read as "\", "." and ".." resolved, and given the
// "\\?\" prefix, so that paths past 260 characters work. Paths that already
// name the device or object space ("\\?\", "\\.\") are passed unchanged.
// False when `path` is not valid UTF-8 or cannot be made absolute.
bool toWidePath(std::string_view path, std::wstring& out);

// The system's words for a Win32 error code, without the line break and
// full stop Windows ends them with ("Access is denied").
std::string systemErrorText(unsigned long error);

}  // namespace orvelta
