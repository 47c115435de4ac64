#pragma once

#include <cstdint>
#include <string>

#include "export/run_context.h"

namespace orvelta {

// Walks the folder at `path` and every folder below it, with the run's
// read-ahead threads, handing every file to ProcessFile in listing order, a
// sub-folder's files at the sub-folder's place among its parent's entries.
// Returns the byte total of all files walked, at most INT64_MAX; 0 when the
// folder cannot be listed. A sub-folder that cannot be listed for its
// permissions, or that vanished, contributes nothing; so does one that is
// the very folder (by its listing's identity) of the start folder or of a
// folder between it and the sub-folder, which the reporter is told of: a
// file system that shows links as real folders can't make the walk go
// round without end. Any other failure to open a folder (an
// input/output error, no descriptor to be had even after the walk closed
// its own) ends the walk with a PictureError that names the folder.
//
// Depth costs neither call stack nor descriptors: the walk keeps a stack of
// its own, one listing per level, and holds descriptors for the innermost
// levels only; an outer folder is opened again when the walk returns to it,
// and only if it is the very folder it left.
//
// When the run's reporter asks it to stop, the walk ends before the next
// entry, with run.Stopped set; the total then covers the files walked.
int64_t ScanFolder(TRunContext& run, std::string path);

}  // namespace orvelta
