/*
 * Reads the arguments from the wide command line and converts each to UTF-8, skipping the program
 * name.
 */
#include "platform/arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/text_win32.h"

namespace orvelta {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // The fallback passes argv on unconverted; argc may be 0.
  if (wide == nullptr) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(toUtf8(wide[i]));
  // One block holds the array and its strings.
  LocalFree(wide);
  return args;
}

}  // namespace orvelta
