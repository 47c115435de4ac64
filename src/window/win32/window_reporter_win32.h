#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

#include "export/run_reporter.h"

namespace orvelta {

// Reports a run in the Win32 window: the status caption goes to the title
// bar, numbered errors to the message box.
//
// Titles are pushed to the screen at most about 20 times a second: each
// push redraws the title bar, which costs far more than a file's row, so on
// a fast walk most progress captions are never shown. The summary is pushed
// at once, and finish() (or the destructor, for a run that ended with an
// error) pushes the last caption not shown yet, so the title always ends on
// it. Each push also answers the window system (run_input_win32.h), so the
// window is not taken for hung during a long run, while it takes no input.
class WindowReporter final : public RunReporter {
 public:
  using Clock = std::chrono::steady_clock;
  using ClockFunction = Clock::time_point (*)();

  explicit WindowReporter(HWND window, ClockFunction now = &Clock::now);
  ~WindowReporter() override;
  WindowReporter(const WindowReporter&) = delete;
  WindowReporter& operator=(const WindowReporter&) = delete;

  void setStatusCaption(std::string_view text, CaptionKind kind) override;
  void showMessage(std::string_view text) override;

  // Pushes the last caption if it has not been shown yet.
  void finish();

  static constexpr Clock::duration kPushInterval = std::chrono::milliseconds(50);

 private:
  void push();

  HWND window_;
  ClockFunction now_;
  std::string pending_;
  bool hasPending_ = false;
  bool pushedOnce_ = false;
  Clock::time_point lastPush_{};
};

}  // namespace orvelta
