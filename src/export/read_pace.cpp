/*
 * Lock-free stepping of the wanted count: a wait raises it at once, while cached reads must add up
 * before it drops.
 */
#include "export/read_pace.h"

namespace orvelta {

bool ReadPace::record(bool waited) {
  if (!waited) {
    // The warm run's path: one load, nothing written.
    if (wanted_.load(std::memory_order_relaxed) == 0) return false;
    if (cached_.fetch_add(1, std::memory_order_relaxed) + 1 < kCachedPerStep) return false;
    cached_.store(0, std::memory_order_relaxed);
    int now = wanted_.load(std::memory_order_relaxed);
    // A failed exchange reloads `now`, so racing threads can't take the count below 0.
    while (now > 0 && !wanted_.compare_exchange_weak(now, now - 1, std::memory_order_relaxed)) {
    }
    return false;
  }
  // A wait restarts the tally: after 15 cached reads and one wait, 16 more are needed to step
  // down.
  cached_.store(0, std::memory_order_relaxed);
  int now = wanted_.load(std::memory_order_relaxed);
  while (now < spare_) {
    if (wanted_.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

}  // namespace orvelta
