#pragma once

// The Windows layer's file times. Included by *_win32.cpp only.

#include <cstdint>

#include "platform/file_time.h"

namespace orvelta {

// A FILETIME (100-nanosecond ticks since 1601-01-01 UTC) in local time, in
// the form of localFileTime().
TFileTime localFileTimeFromTicks(uint64_t ticks);

}  // namespace orvelta
