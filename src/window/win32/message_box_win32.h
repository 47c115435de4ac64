#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orvelta {

// The application title of the running program, from its executable's name
// ("orvelta" for orvelta.exe): the title of every message box.
std::wstring applicationTitleW();

// The modal message box: `text` (UTF-8), one OK button, no icon, titled with
// the application title. Returns when the user has closed it.
void showMessageBox(HWND owner, std::string_view text);

// The default error box for an error that escaped an event handler: as
// showMessageBox, with the error icon.
void showErrorBox(HWND owner, std::string_view text);

// Runs an event handler of `window`. An error that escapes it ends the
// handler and is shown in the default error box (the message with "."
// appended by the usual rule); the window goes on taking input. Every
// handler runs through here: no exception may leave a window procedure.
template <class Handler>
void runGuarded(HWND window, Handler&& handler);

// The error box for a caught error's message.
void showEscapedError(HWND window, const std::string& message);

template <class Handler>
void runGuarded(HWND window, Handler&& handler) {
  std::string message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "Unknown error";
  }
  // Shown outside the catch block: the box runs its own message loop.
  showEscapedError(window, message);
}

}  // namespace orvelta
