#include "platform/memory_pages.h"

namespace orvelta {

// Not asked for on Windows: the pages come as they are touched.
void placePages(void*, size_t) {}

}  // namespace orvelta
