#include "platform/console.h"

#include <io.h>
#include <windows.h>

#include <cstdlib>

namespace orvelta {

// A console, and one that understands the escape codes of the progress line
// (Windows 10 and later, once asked to). The C library's _isatty is no help:
// it is true for NUL and other character devices too.
bool isTerminal(std::FILE* stream) {
  const intptr_t osHandle = _get_osfhandle(_fileno(stream));
  if (osHandle == -1 || osHandle == -2) return false;
  const HANDLE handle = reinterpret_cast<HANDLE>(osHandle);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

namespace {
UINT previousCodePage = 0;
void restoreCodePage() { SetConsoleOutputCP(previousCodePage); }
}  // namespace

void useUtf8Console() {
  const UINT current = GetConsoleOutputCP();
  if (current == 0 || current == CP_UTF8) return;  // no console, or already UTF-8
  if (!SetConsoleOutputCP(CP_UTF8)) return;
  previousCodePage = current;
  std::atexit(restoreCodePage);
}

int terminalColumns(std::FILE* stream) {
  const intptr_t osHandle = _get_osfhandle(_fileno(stream));
  if (osHandle == -1 || osHandle == -2) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(osHandle), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void watchTerminalSize() {}

// The console's width is asked at each progress update, at most about 20
// times a second: no event tells a console program of a new size.
bool terminalResized() { return true; }

}  // namespace orvelta
