#include "platform/wait_flag.h"

#include <windows.h>

namespace orvelta {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "WaitOnAddress needs the flag's plain bytes");

// WaitOnAddress compares and sleeps in one step, as a futex does on Linux:
// a wake-up between the two can't be lost. It may also return without one,
// hence the loop.
void waitWhileZero(const std::atomic<uint32_t>& flag) {
  uint32_t zero = 0;
  while (flag.load(std::memory_order_acquire) == 0) {
    WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&flag), &zero, sizeof zero, INFINITE);
  }
}

void wakeWaiter(std::atomic<uint32_t>& flag) { WakeByAddressSingle(&flag); }

}  // namespace orvelta
