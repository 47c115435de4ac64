#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

#include "export/run_reporter.h"
#include "window/caption_throttle.h"

namespace orvelta {

// Reports a run in the Win32 window: the status caption goes to the title
// bar, numbered errors to the message box.
//
// Which captions reach the title bar CaptionThrottle decides; finish() (or
// the destructor, for a run that ended with an error) shows the last one not
// shown yet. Each push also answers the window system (run_input_win32.h), so the
// window is not taken for hung during a long run, while it takes no input.
class WindowReporter final : public RunReporter {
 public:
  using Clock = CaptionThrottle::Clock;
  using ClockFunction = CaptionThrottle::ClockFunction;

  explicit WindowReporter(HWND window, ClockFunction now = &Clock::now);
  ~WindowReporter() override;
  WindowReporter(const WindowReporter&) = delete;
  WindowReporter& operator=(const WindowReporter&) = delete;

  void setStatusCaption(std::string_view text, CaptionKind kind) override;
  void showMessage(std::string_view text) override;

  // Pushes the last caption if it has not been shown yet.
  void finish();

  static constexpr Clock::duration kPushInterval = CaptionThrottle::kPushInterval;

 private:
  void push();

  HWND window_;
  CaptionThrottle throttle_;
};

}  // namespace orvelta
