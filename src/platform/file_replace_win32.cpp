/*
 * Replaces a file through a temporary one beside it. The order is createFileBeside, writing the
 * contents, syncFile, then replaceFile; removeFile discards a temporary file that is not wanted.
 * Failures come back as the system's error text, and WriteBack does nothing here.
 */
#include "platform/file_replace.h"

#include <windows.h>

#include "platform/text_win32.h"

namespace orvelta {
namespace {

bool widePath(const std::string& path, std::wstring& wide, std::string& error) {
  if (toWidePath(path, wide)) return true;
  error = systemErrorText(ERROR_INVALID_NAME);
  return false;
}

}  // namespace

bool createFileBeside(const std::string& target, std::string& created, std::string& error) {
  const std::string base = target + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = base + std::to_string(attempt);
    std::wstring wide;
    if (!widePath(candidate, wide, error)) return false;
    // CREATE_NEW checks and creates in one step, so two callers can't both get the same name. For
    // target "a.txt" in process 812 the first try is "a.txt.tmp-812-0", then "a.txt.tmp-812-1".
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      created = std::move(candidate);
      return true;
    }
    const DWORD failure = GetLastError();
    // Only a taken name is worth another number; other errors end the search at once.
    if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
      error = systemErrorText(failure);
      return false;
    }
  }
  error = systemErrorText(ERROR_FILE_EXISTS);
  return false;
}

bool syncFile(const std::string& path, std::string& error) {
  std::wstring wide;
  if (!widePath(path, wide, error)) return false;
  // FlushFileBuffers needs a handle with write access, though nothing is written here.
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = systemErrorText(GetLastError());
    return false;
  }
  const bool flushed = FlushFileBuffers(file) != 0;
  // Read before CloseHandle, which may change the last error.
  const DWORD flushError = GetLastError();
  CloseHandle(file);
  if (!flushed) {
    error = systemErrorText(flushError);
    return false;
  }
  return true;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!widePath(from, wideFrom, error) || !widePath(to, wideTo, error)) return false;
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = systemErrorText(GetLastError());
    return false;
  }
  return true;
}

// Windows writes a file's cached pages out by itself soon enough.
struct WriteBack::State {};

// `state_` stays null, so the methods here must not dereference it.
WriteBack::WriteBack(const std::string&) {}
// Defined after State because unique_ptr needs the complete type to delete it.
WriteBack::~WriteBack() = default;
void WriteBack::start() {}
bool WriteBack::stop(std::string&) { return true; }

void removeFile(const std::string& path) {
  std::wstring wide;
  if (toWidePath(path, wide)) DeleteFileW(wide.c_str());
}

}  // namespace orvelta
