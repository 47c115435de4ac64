#pragma once

#include <string>
#include <string_view>

#include "export/looked_up_entry.h"
#include "export/run_context.h"
#include "export/text/text.h"

namespace orvelta {

// Appends the extension column for `name`: the text after its last ".",
// lower-cased A to Z only; empty when the name holds no ".".
void appendExtension(std::string& out, std::string_view name,
                     LineBreaks breaks = LineBreaks::asQuestionMarks);

// With the CSV form on: writes the header rows that name the columns, each
// table's first line beginning with a UTF-8 byte-order mark. A failed write
// is a write failure of its table (101, 102).
void writeHeaderRows(TRunContext& run);

// Counts the file `looked.Entry` of the folder `folder` (ending in the
// delimiter) and writes its rows: a series row when the folder differs from
// the previous file's, then the photo row, with the dimensions the picture
// probe found. After a write failure it only counts and shows the write-error
// caption. Where the dimension columns would be written (after the caption
// and the series row, before the photo row) a picture that could not be read
// is reported to the reporter; then its error is raised or, when the
// settings keep going, the row is written with 0 and 0.
void ProcessFile(TRunContext& run, std::string_view folder, const TLookedUpEntry& looked);

}  // namespace orvelta
