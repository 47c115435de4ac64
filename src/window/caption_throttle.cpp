/*
 * Stores every caption before deciding on it, so one refused within 50 ms stays pending for
 * show(); a summary passes without touching the clock or lastShown_.
 */
#include "window/caption_throttle.h"

namespace orvelta {

bool CaptionThrottle::take(std::string_view text, CaptionKind kind) {
  text_.assign(text);
  hasPending_ = true;
  if (kind == CaptionKind::summary) return true;
  const Clock::time_point now = now_();
  if (shownOnce_ && now - lastShown_ < kPushInterval) return false;
  lastShown_ = now;
  return true;
}

const std::string& CaptionThrottle::show() {
  hasPending_ = false;
  shownOnce_ = true;
  return text_;
}

}  // namespace orvelta
