#pragma once

#include <cstdint>
#include <string>

#include "export/run_context.h"
#include "platform/dir_listing.h"

namespace orvelta {

// Walks the open folder `listing` at `folder` (ending in the delimiter) and,
// where the listing meets them, its sub-folders, handing every file to
// ProcessFile. Returns the byte total of all files below the folder. A
// sub-folder that cannot be listed contributes nothing. `folder` is used as
// the walk's path buffer and holds its original text again on return.
// Entries are looked up through `run.Ahead`, which must be set.
int64_t ScanFolder(TRunContext& run, DirListing& listing, std::string& folder);

// Walks the folder at `path` with the run's read-ahead threads; 0 when it
// cannot be listed.
int64_t ScanFolder(TRunContext& run, std::string path);

}  // namespace orvelta
