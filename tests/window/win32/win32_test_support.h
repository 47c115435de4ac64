#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "window/win32/Unit1.h"

namespace orvelta::testing {

// The text of a window or control, in UTF-8.
std::string textOf(HWND window);

// The place of `control` within its parent's client area.
RECT placeOf(HWND control);

// The system's class name of `window` ("Button", "Edit", "Static").
std::string classOf(HWND window);

// Handles every message waiting for this thread, as the program's message
// loop does (the form's keyboard handling first).
void pumpMessages(TForm1& form);

// Sends `form` what a user's key press becomes: WM_KEYDOWN and WM_KEYUP to
// the focused control, through the form's message handling.
void pressKey(TForm1& form, WPARAM key);

// Types `text` (ASCII) into the focused control, as WM_CHAR messages.
void typeText(TForm1& form, const std::string& text);

// A message box the program showed.
struct SeenBox {
  std::string title;
  std::string text;
  bool icon = false;
};

// Closes every message box the calling thread shows, with its OK button,
// for as long as the object lives, and notes what each showed: a test can
// run a handler that shows one without a user to close it.
class BoxCloser {
 public:
  BoxCloser();
  ~BoxCloser();
  BoxCloser(const BoxCloser&) = delete;
  BoxCloser& operator=(const BoxCloser&) = delete;

  std::vector<SeenBox> boxes();

 private:
  void watch();
  static BOOL CALLBACK visit(HWND window, LPARAM closer);

  DWORD thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenBox> boxes_;
  std::vector<HWND> closed_;
  std::thread watcher_;
};

}  // namespace orvelta::testing
