#pragma once

#include <QWidget>
#include <chrono>
#include <string>
#include <string_view>

#include "export/run_reporter.h"
#include "window/caption_throttle.h"

namespace orvelta {

// Reports a run in the window: the status caption goes to the window's
// title, numbered errors to the message box.
//
// Which captions reach the title bar CaptionThrottle decides; finish() (or
// the destructor, for a run that ended with an error) shows the last one not
// shown yet.
class WindowReporter final : public RunReporter {
 public:
  using Clock = CaptionThrottle::Clock;
  using ClockFunction = CaptionThrottle::ClockFunction;

  explicit WindowReporter(QWidget& window, ClockFunction now = &Clock::now);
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

  QWidget& window_;
  CaptionThrottle throttle_;
};

}  // namespace orvelta
