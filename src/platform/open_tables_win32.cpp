/*
 * Keeps a process-wide list of open tables, each path split into folder and name at registration,
 * so a lookup compares texts and asks the file system nothing. One mutex guards the list, and
 * paths are queried before it is taken. Callers pass folders in the form finalPathOf() returns.
 */
#include "platform/open_tables_win32.h"

#include <algorithm>
#include <mutex>

namespace orvelta {
namespace {

struct OpenTable {
  HANDLE handle;
  std::wstring folder;
  std::wstring name;
};

std::mutex lock;
std::vector<OpenTable> tables;

}  // namespace

std::wstring finalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    // On success the length excludes the terminating null, so a fit is strictly smaller.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);  // too small: `length` is the size needed
  }
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  // Even a drive root loses its backslash: "\\?\C:\" becomes "\\?\C:", the folder cut from
  // "\\?\C:\a.txt".
  return path;
}

bool sameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
             CSTR_EQUAL;
}

void rememberOpenTable(HANDLE handle) {
  const std::wstring path = finalPathOf(handle);
  const size_t cut = path.rfind(L'\\');
  // A failed path query ends here too, leaving the table unregistered.
  if (cut == std::wstring::npos) return;
  const std::lock_guard<std::mutex> hold(lock);
  tables.push_back({handle, path.substr(0, cut), path.substr(cut + 1)});
}

void forgetOpenTable(HANDLE handle) {
  const std::lock_guard<std::mutex> hold(lock);
  tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const OpenTable& t) { return t.handle == handle; }),
               tables.end());
}

std::vector<std::wstring> openTablesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  const std::lock_guard<std::mutex> hold(lock);
  for (const OpenTable& table : tables) {
    if (sameName(table.folder, folder)) names.push_back(table.name);
  }
  return names;
}

}  // namespace orvelta
