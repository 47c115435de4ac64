/*
 * Drives a Win32 form from a test by posting input to the focused control and pumping messages on
 * the calling thread, then reads windows back as text, class names and rectangles. A message box
 * would hold that thread, so BoxCloser polls for boxes from a second thread, records each one and
 * posts OK to it. The two threads share the recorded boxes under a mutex, and an atomic flag ends
 * the polling.
 */
#include "win32_test_support.h"

#include <algorithm>

#include "platform/text_win32.h"

namespace orvelta::testing {

std::string textOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // The length asked for can exceed the real one, so the count copied sets the final size and
  // drops the terminating null.
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return toUtf8(text);
}

RECT placeOf(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

std::string classOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return toUtf8(name);
}

void pumpMessages(TForm1& form) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // PM_REMOVE took the quit message off the queue; posting it again lets an outer loop still
      // see it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (form.preTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void pressKey(TForm1& form, WPARAM key) {
  for (UINT kind : {WM_KEYDOWN, WM_KEYUP}) {
    // Focus is read anew for each message, since handling the key-down may move it. The key-up
    // value sets bits 30 and 31 (was down, now released) over a repeat count of 1.
    PostMessageW(GetFocus(), kind, key, kind == WM_KEYDOWN ? 1 : static_cast<LPARAM>(0xC0000001));
    pumpMessages(form);
  }
}

void typeText(TForm1& form, const std::string& text) {
  for (char character : text) {
    PostMessageW(GetFocus(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(character)), 1);
    pumpMessages(form);
  }
}

// watcher_ is declared last, so the flag, mutex and lists exist before watch() uses them.
BoxCloser::BoxCloser() : thread_(GetCurrentThreadId()), watcher_([this] { watch(); }) {}

BoxCloser::~BoxCloser() {
  stop_ = true;
  watcher_.join();
}

std::vector<SeenBox> BoxCloser::boxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

void BoxCloser::watch() {
  while (!stop_) {
    EnumThreadWindows(thread_, &BoxCloser::visit, reinterpret_cast<LPARAM>(this));
    Sleep(5);
  }
}

BOOL CALLBACK BoxCloser::visit(HWND window, LPARAM closer) {
  auto& self = *reinterpret_cast<BoxCloser*>(closer);
  if (classOf(window) != "#32770" || !IsWindowVisible(window)) return TRUE;
  std::lock_guard<std::mutex> lock(self.mutex_);
  // A box stays visible until its thread handles the posted OK, so a later pass can meet it again;
  // without this check it would be recorded twice.
  if (std::find(self.closed_.begin(), self.closed_.end(), window) != self.closed_.end()) return TRUE;
  SeenBox box;
  box.title = textOf(window);
  // The text is the box's longest static text; the icon a static showing one.
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (classOf(child) != "Static" || !IsWindowVisible(child)) continue;
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON) {
      if (SendMessageW(child, STM_GETICON, 0, 0) != 0) box.icon = true;
      continue;
    }
    const std::string text = textOf(child);
    if (text.size() > box.text.size()) box.text = text;
  }
  self.boxes_.push_back(box);
  self.closed_.push_back(window);
  PostMessageW(window, WM_COMMAND, IDOK, 0);
  return TRUE;
}

}  // namespace orvelta::testing
