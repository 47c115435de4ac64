/*
 * Reads and sets processor affinity through cpu_set_t masks, and counts processors and device
 * reads. threadProcessors is the base: processorCount takes its size, and its order, current
 * processor first, lets a caller hand out the rest by index. Nothing is kept between calls.
 */
#include "platform/worker_threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace orvelta {

int processorCount() {
  // The processors this process may run on, which a container or taskset
  // may hold below the machine's count.
  const size_t usable = threadProcessors().size();
  // An empty list means the mask could not be read; the machine's count, or 1, stands in.
  if (usable > 0) return static_cast<int>(usable);
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int>(machine) : 1;
}

std::vector<int> threadProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  const int here = sched_getcpu();
  const auto at = std::find(processors.begin(), processors.end(), here);
  // Moves the current processor to the front and keeps the others in order: {0, 1, 2, 3} on 2
  // becomes {2, 0, 1, 3}.
  if (at != processors.end()) std::rotate(processors.begin(), at, at + 1);
  return processors;
}

bool bindThread(const std::vector<int>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : processors) {
    if (cpu >= 0 && cpu < CPU_SETSIZE) CPU_SET(cpu, &set);
  }
  // Numbers outside the mask were skipped; when none is left the answer is false without asking
  // the system.
  return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) == 0;
}

bool bindThreadOf(std::thread::native_handle_type thread, const std::vector<int>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : processors) {
    if (cpu >= 0 && cpu < CPU_SETSIZE) CPU_SET(cpu, &set);
  }
  return CPU_COUNT(&set) > 0 && pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}

std::thread::native_handle_type currentThreadHandle() { return pthread_self(); }

uint64_t threadDeviceReads() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return static_cast<uint64_t>(usage.ru_inblock);
}

}  // namespace orvelta
