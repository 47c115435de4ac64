#include "window/win32/window_reporter_win32.h"

#include "platform/text_win32.h"
#include "window/win32/message_box_win32.h"
#include "window/win32/run_input_win32.h"

namespace orvelta {

WindowReporter::WindowReporter(HWND window, ClockFunction now) : window_(window), throttle_(now) {}

WindowReporter::~WindowReporter() { finish(); }

void WindowReporter::setStatusCaption(std::string_view text, CaptionKind kind) {
  if (throttle_.take(text, kind)) push();
}

void WindowReporter::showMessage(std::string_view text) {
  finish();  // the box stands over the run's last caption
  showMessageBox(window_, text);
}

void WindowReporter::finish() {
  if (throttle_.pending()) push();
}

void WindowReporter::push() {
  const std::string& caption = throttle_.show();
  // A file name that is no valid UTF-8 can't come from the listing, which
  // converts what Windows gives; "?" keeps the title honest if one did.
  std::wstring title;
  if (!toWide(caption, title)) title = L"?";
  SetWindowTextW(window_, title.c_str());
  answerWindowSystem();
}

}  // namespace orvelta
