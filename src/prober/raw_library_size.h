#pragma once

#include "export/pictures/raw_probe_protocol.h"
#include "platform/read_file.h"

namespace orvelta {

// The visible image area of the raw `file` of `fileSize` bytes, before
// rotation, as the raw library gives it after opening the file without
// unpacking it, or the library's reason why not. The library's object is
// kept from file to file.
TRawReply rawLibrarySize(ReadFile& file, uint64_t fileSize);

}  // namespace orvelta
