#include "window/win32/window_reporter_win32.h"

#include "platform/text_win32.h"
#include "window/win32/message_box_win32.h"
#include "window/win32/run_input_win32.h"

namespace orvelta {

WindowReporter::WindowReporter(HWND window, ClockFunction now) : window_(window), now_(now) {}

WindowReporter::~WindowReporter() { finish(); }

void WindowReporter::setStatusCaption(std::string_view text, CaptionKind kind) {
  pending_.assign(text);
  hasPending_ = true;
  if (kind == CaptionKind::summary) {
    push();
    return;
  }
  const Clock::time_point now = now_();
  if (!pushedOnce_ || now - lastPush_ >= kPushInterval) {
    lastPush_ = now;
    push();
  }
}

void WindowReporter::showMessage(std::string_view text) {
  finish();  // the box stands over the run's last caption
  showMessageBox(window_, text);
}

void WindowReporter::finish() {
  if (hasPending_) push();
}

void WindowReporter::push() {
  hasPending_ = false;
  pushedOnce_ = true;
  // A file name that is no valid UTF-8 can't come from the listing, which
  // converts what Windows gives; "?" keeps the title honest if one did.
  std::wstring title;
  if (!toWide(pending_, title)) title = L"?";
  SetWindowTextW(window_, title.c_str());
  answerWindowSystem();
}

}  // namespace orvelta
