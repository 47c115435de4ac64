#pragma once

#include <cstddef>

namespace orvelta {

// Puts the pages of memory the program has allocated and is about to fill
// in place at once, without changing what they hold: filled page by page,
// each new page costs a fault, and on a virtual machine a fault took 12 us
// against about 1 us a page asked for at once. Does nothing where the
// system has no such request; the pages then come as they are touched.
void placePages(void* address, size_t bytes);

}  // namespace orvelta
