#include "platform/paths.h"

#include <windows.h>

#include <climits>

#include "platform/text_win32.h"

namespace orvelta {

std::string defaultStartPath() {
  std::wstring profile(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile.data(), static_cast<DWORD>(profile.size()));
    if (length < profile.size()) {
      profile.resize(length);  // 0 when unset: the start folder is then "\fotos" on the current drive
      break;
    }
    profile.resize(length);
  }
  std::string home = toUtf8(profile);
  while (!home.empty() && (home.back() == '\\' || home.back() == '/')) home.pop_back();
  return home + kPathDelimiter + "fotos";
}

bool isOnNetworkShare(const std::string& path) {
  std::wstring wide;
  if (!toWidePath(path, wide)) return false;
  // A UNC path ("\\server\share\...") is a share whatever it is mapped as.
  if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) return true;
  // The root of the volume the path lies on: a drive letter, or a folder a
  // volume is mounted at.
  std::wstring root(wide.size() + 2, L'\0');
  if (!GetVolumePathNameW(wide.c_str(), root.data(), static_cast<DWORD>(root.size()))) return false;
  root.resize(wcslen(root.c_str()));
  if (root.rfind(L"\\\\?\\UNC\\", 0) == 0) return true;
  return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

// Windows holds no per-process limit on open handles that a deep tree or the
// read-ahead could reach (the system's is in the millions).
void raiseOpenFileLimit() {}

int openFileLimit() { return INT_MAX; }

}  // namespace orvelta
