#pragma once

#include <cstdint>
#include <string>

#include "export/pictures/picture_types.h"
#include "platform/read_file.h"

namespace orvelta {

// The camera raw library's step, run in a prober process: a thread that
// meets a raw takes an idle prober, or starts one when none is idle, and
// gives it back after; the probers live until the program ends. A prober
// that crashes, aborts, runs past its budget or answers nonsense is ended,
// the file gets the reason, and the next raw takes or starts another.
// `file` stays open and the caller's. From any thread.
bool rawVisibleSize(const ReadFile& file, uint64_t fileSize, TPictureSize& size, std::string& error);

// Whether this build sends raws to the prober.
bool rawLibraryBuilt();

// The name of the prober program, found beside the running one.
constexpr const char* kRawProberName = "orvelta-raw-probe";

}  // namespace orvelta
