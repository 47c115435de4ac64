#pragma once

#include <string>
#include <string_view>

#include "export/run_settings.h"
#include "export/text/text.h"

namespace orvelta {

// Appends `path` in the form `mode` asks for. The first startPathLength bytes
// are removed by count for the relative forms (every path the walk builds
// begins with the start path). With `dropLast` the last byte of the result
// is removed (nothing when the result is empty). Line-break bytes become "?"
// unless `breaks` keeps them.
void appendTargetPath(std::string& out, std::string_view path, TPathMode mode,
                      size_t startPathLength, bool dropLast,
                      LineBreaks breaks = LineBreaks::asQuestionMarks);

// The same as a new text.
std::string MakeTargetPath(std::string_view path, TPathMode mode, size_t startPathLength,
                           bool dropLast);

}  // namespace orvelta
