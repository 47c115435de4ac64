#pragma once

#include <cstdint>
#include <string>

#include "export/picture_probe.h"
#include "platform/read_file.h"

namespace orvelta {

// The camera raw library's step, run in the prober process: each thread
// that meets a raw starts a prober of its own and keeps it for the next
// raw. A prober that crashes, aborts, runs past its budget or answers
// nonsense is ended, the file gets the reason, and the next raw starts a
// new one. `file` stays open and the caller's.
bool rawVisibleSize(const ReadFile& file, uint64_t fileSize, TPictureSize& size, std::string& error);

// Whether this build sends raws to the prober.
bool rawLibraryBuilt();

// The name of the prober program, found beside the running one.
constexpr const char* kRawProberName = "orvelta-raw-probe";

}  // namespace orvelta
