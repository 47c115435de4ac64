#include "platform/worker_threads.h"

#include <windows.h>

#include <bit>

namespace orvelta {

int processorCount() {
  // The processors this process may run on (its affinity mask, which start
  // /affinity or a job can narrow), within its processor group.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    const int usable = std::popcount(static_cast<unsigned long long>(process));
    if (usable > 0) return usable;
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int>(machine) : 1;
}

// Threads are left where Windows puts them: its placement of a woken thread
// has not been measured to need more.
std::vector<int> threadProcessors() { return {}; }

bool bindThread(const std::vector<int>&) { return false; }

bool bindThreadOf(std::thread::native_handle_type, const std::vector<int>&) { return false; }

std::thread::native_handle_type currentThreadHandle() { return {}; }

// Not counted per thread here: a listing never tells that it waited.
uint64_t threadDeviceReads() { return 0; }

}  // namespace orvelta
