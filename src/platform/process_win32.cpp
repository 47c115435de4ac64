#include "platform/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/text_win32.h"

namespace orvelta {

// A program started without standard handles (from a service, a scheduled
// task, or with them closed) gets NUL for each that is missing, as a closed
// descriptor gets /dev/null on Linux: its writes then succeed and go
// nowhere. Tables are opened with handles of their own and never take one
// of these places.
bool makeStandardDescriptorsValid() {
  std::FILE* const streams[] = {stdin, stdout, stderr};
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) continue;  // -1 or -2: no handle behind it
    const int nul = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (nul < 0) return false;
    if (nul != fd) {
      const bool moved = _dup2(nul, fd) == 0;
      _close(nul);
      if (!moved) return false;
    }
    std::FILE* const stream = streams[fd];
    if (_fileno(stream) >= 0) continue;
#ifdef _UCRT
    if (std::freopen("NUL", fd == 0 ? "r" : "w", stream) == nullptr) return false;
#else
    // msvcrt gives a stream that had no handle at start no descriptor and
    // refuses to reopen it: it is handed the one just made.
    stream->_file = fd;
    stream->_flag = fd == 0 ? _IOREAD : _IOWRT;
#endif
  }
  return true;
}

// Windows has no signals for a closed pipe or a file size limit: the write
// fails and the program sees the error.
void ignoreOutputSignals() {}

namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }
bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The current folder of the process, or with a drive letter the current
// folder of that drive ("D:" -> "D:\Bilder"); false with the reason.
bool currentFolder(const wchar_t* drive, std::string& folder, std::string& error) {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = drive == nullptr
                             ? GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data())
                             : GetFullPathNameW(drive, static_cast<DWORD>(wide.size()), wide.data(), nullptr);
    if (length == 0) {
      error = systemErrorText(GetLastError());
      return false;
    }
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(length);
  }
  folder = toUtf8(wide);
  return true;
}

}  // namespace

// Windows knows three kinds of relative path: "Bilder" (from the current
// folder), "\Bilder" (from the current drive's root) and "D:Bilder" (from
// the current folder of drive D). Each is completed as typed.
bool makeAbsolute(std::string& path, std::string& error) {
  const bool drive = path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':';
  if (drive && path.size() >= 3 && isSlash(path[2])) return true;  // "C:\..."
  if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1])) return true;  // "\\server\share", "\\?\"

  std::string folder;
  if (drive) {
    const wchar_t letter[3] = {static_cast<wchar_t>(path[0]), L':', L'\0'};
    if (!currentFolder(letter, folder, error)) return false;
    path.erase(0, 2);
  } else {
    if (!currentFolder(nullptr, folder, error)) return false;
    if (!path.empty() && isSlash(path[0])) {
      // The root of the current folder's drive ("C:") or share ("\\server\share").
      size_t root = 2;
      if (folder.size() < 2 || folder[1] != ':') {
        root = folder.find('\\', 2);
        if (root != std::string::npos) root = folder.find('\\', root + 1);
        if (root == std::string::npos) root = folder.size();
      }
      path = folder.substr(0, root) + path;
      return true;
    }
  }
  if (folder.empty() || !isSlash(folder.back())) folder += '\\';
  path = folder + path;
  return true;
}

}  // namespace orvelta
