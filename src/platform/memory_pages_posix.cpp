#include "platform/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace orvelta {

void placePages(void* address, size_t bytes) {
#if defined(__linux__)
  // Linux 5.14 on; an older kernel refuses the request (EINVAL).
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // The whole pages inside the block: the others are shared with other
  // blocks, touched already or soon.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite);
#else
  (void)address;
  (void)bytes;
#endif
}

}  // namespace orvelta
