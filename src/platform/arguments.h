#pragma once

#include <string>
#include <vector>

namespace orvelta {

// The program's arguments after its name, in UTF-8. Windows hands main()
// its arguments in the ANSI code page, which can't hold every name: there
// they are read from the wide command line instead.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace orvelta
