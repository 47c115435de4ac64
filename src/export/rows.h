#pragma once

#include <string>
#include <string_view>

#include "export/run_context.h"
#include "platform/dir_listing.h"

namespace orvelta {

// Appends the extension column for `name`: the text after its last ".",
// lower-cased A to Z only; empty when the name holds no ".".
void appendExtension(std::string& out, std::string_view name);

// Counts the file `entry` of the open folder `listing` (path `folder`, ending
// in the delimiter) and writes its rows: a series row when the folder differs
// from the previous file's, then the photo row. After a write failure it only
// counts and shows the write-error caption. Throws PictureError from the
// picture probe.
void ProcessFile(TRunContext& run, DirListing& listing, std::string_view folder,
                 const TSearchRec& entry);

}  // namespace orvelta
