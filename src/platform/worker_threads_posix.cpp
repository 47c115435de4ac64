#include "platform/worker_threads.h"

#include <sched.h>

namespace orvelta {

int processorCount() {
  // The processors this process may run on, which a container or taskset
  // may hold below the machine's count.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int usable = CPU_COUNT(&set);
    if (usable > 0) return usable;
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int>(machine) : 1;
}

}  // namespace orvelta
