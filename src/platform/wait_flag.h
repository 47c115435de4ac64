#pragma once

#include <atomic>
#include <cstdint>

namespace orvelta {

// One thread waits for another to set a flag, without a lock on either
// side. std::atomic's own wait is not used on Windows: the C++ library of
// the Windows compiler (GCC 12) can lose a wake-up there and leave the
// waiter asleep for good.

// Returns once `flag` is no longer 0 (read with acquire order).
void waitWhileZero(const std::atomic<uint32_t>& flag);

// Wakes a thread waiting on `flag`, after the flag has been stored.
void wakeWaiter(std::atomic<uint32_t>& flag);

}  // namespace orvelta
