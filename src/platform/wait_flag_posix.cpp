/*
 * Sleeps in std::atomic's own wait until the flag changes; wakeWaiter wakes at most one waiting
 * thread.
 */
#include "platform/wait_flag.h"

namespace orvelta {

void waitWhileZero(const std::atomic<uint32_t>& flag) {
  while (flag.load(std::memory_order_acquire) == 0) flag.wait(0, std::memory_order_acquire);
}

void wakeWaiter(std::atomic<uint32_t>& flag) { flag.notify_one(); }

}  // namespace orvelta
