#pragma once

#include <string>

namespace orvelta {

// The one path delimiter of this platform; every path text the program builds
// uses it.
#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// The start folder a new window or a console run without a folder begins
// with: the user's home folder followed by "fotos" (ends without delimiter).
std::string defaultStartPath();

// Lets the process hold one open folder per level of a deep tree.
void raiseOpenFileLimit();

}  // namespace orvelta
