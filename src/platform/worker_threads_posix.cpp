#include "platform/worker_threads.h"

#include <sched.h>

#include <system_error>

namespace orvelta {

WorkerThreads::WorkerThreads(int count, const std::function<void()>& body) {
  threads_.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    try {
      threads_.emplace_back(body);
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: work with those there are
    }
  }
}

WorkerThreads::~WorkerThreads() {
  for (std::thread& thread : threads_) thread.join();
}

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
