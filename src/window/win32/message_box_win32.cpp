/*
 * Shows modal message boxes: the public box functions converge on one helper, which converts UTF-8
 * to UTF-16 and looks up the title, taken from the executable's path, anew for each box.
 */
#include "window/win32/message_box_win32.h"

#include <exception>
#include <vector>

#include "export/messages.h"
#include "platform/text_win32.h"
#include "window/form_logic.h"

namespace orvelta {
namespace {

std::wstring wide(std::string_view text) {
  std::wstring out;
  // Text that fails to convert still gives a string to show.
  if (!toWide(text, out)) out = L"?";
  return out;
}

void showBox(HWND owner, std::string_view text, UINT icon) {
  // MB_TASKMODAL with no owner keeps the program's other windows from taking
  // input as an owned box does.
  const UINT modality = owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL;
  MessageBoxW(owner, wide(text).c_str(), applicationTitleW().c_str(), MB_OK | icon | modality);
}

}  // namespace

std::wstring applicationTitleW() {
  std::vector<wchar_t> path(MAX_PATH);
  // GetModuleFileNameW returns the buffer size when it had to cut the path off, so only a smaller
  // result is complete; otherwise the buffer doubles, from 260 to 520 characters and so on.
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) return wide(applicationTitle(toUtf8(std::wstring_view(path.data(), length))));
    path.resize(path.size() * 2);
  }
}

void showMessageBox(HWND owner, std::string_view text) { showBox(owner, text, 0); }

void showErrorBox(HWND owner, std::string_view text) { showBox(owner, text, MB_ICONERROR); }

void showEscapedError(HWND window, const std::string& message) { showErrorBox(window, errorBoxText(message)); }

}  // namespace orvelta
