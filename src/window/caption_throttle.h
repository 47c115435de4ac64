#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "export/run_reporter.h"

namespace orvelta {

// Which of a run's captions a window shows, known to no toolkit. Showing a
// title costs far more than a file's row, so progress captions are shown at
// most about 20 times a second and most are never seen on a fast walk; the
// summary is shown at once, and the last caption not shown yet is shown
// when the run ends, so the title always ends on it.
class CaptionThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using ClockFunction = Clock::time_point (*)();

  static constexpr Clock::duration kPushInterval = std::chrono::milliseconds(50);

  explicit CaptionThrottle(ClockFunction now = &Clock::now) : now_(now) {}

  // Keeps `text` as the latest caption; true when it is to be shown now.
  bool take(std::string_view text, CaptionKind kind);

  // True when the latest caption has not been shown yet.
  bool pending() const { return hasPending_; }

  // The latest caption, now being shown.
  const std::string& show();

 private:
  ClockFunction now_;
  std::string text_;
  bool hasPending_ = false;
  bool shownOnce_ = false;
  Clock::time_point lastShown_{};
};

}  // namespace orvelta
