/*
 * Converts between UTF-8 and UTF-16 with two calls each way, one that measures and one that fills,
 * and builds paths and error messages on that. toWidePath goes through toWide, so invalid text
 * fails the path too; systemErrorText goes through toUtf8. No state is kept between calls.
 */
#include "platform/text_win32.h"

#include <windows.h>

#include <climits>

namespace orvelta {

bool toWide(std::string_view text, std::wstring& out) {
  out.clear();
  if (text.empty()) return true;
  // The Win32 call takes its length as an int, so a larger size can't be passed on whole.
  if (text.size() > INT_MAX) return false;
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<size_t>(needed));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), needed) == needed;
}

std::string toUtf8(std::wstring_view text) {
  std::string out;
  if (text.empty() || text.size() > INT_MAX) return out;
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return out;
  out.resize(static_cast<size_t>(needed));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
  return out;
}

bool toWidePath(std::string_view path, std::wstring& out) {
  std::wstring wide;
  if (path.empty() || !toWide(path, wide)) return false;
  if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) {
    out = std::move(wide);
    return true;
  }
  // GetFullPathNameW says how long the full path is when the buffer is too
  // small; a folder renamed in between can make it longer, hence the loop.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return false;
    // On success the length leaves out the closing null and is below the buffer's size. For a
    // buffer too small it counts the null: a path of 300 characters gives 301, and the next round
    // fits.
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  // Tested before the plain "\\" case, which a device path would match too and come out as a UNC
  // path.
  if (full.rfind(L"\\\\.\\", 0) == 0) {
    out = std::move(full);  // a device: "NUL" and "CON" are devices in every folder
  } else if (full.rfind(L"\\\\", 0) == 0) {
    out = L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\... -> \\?\UNC\server\share\...
  } else {
    out = L"\\\\?\\" + full;
  }
  return true;
}

std::string systemErrorText(unsigned long error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call stores the address of a buffer of its own in `text`; LocalFree
  // below releases it.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string out;
  if (length > 0 && text != nullptr) out = toUtf8(std::wstring_view(text, length));
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  if (out.empty()) out = "Error " + std::to_string(error);
  return out;
}

}  // namespace orvelta
