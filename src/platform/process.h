#pragma once

#include <string>

namespace orvelta {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the place of its standard
// input, output or error (a table would get the summary line written into
// it). Call it before anything else opens a file. False when one of them
// could not be made valid.
bool makeStandardDescriptorsValid();

// Has writes to a closed pipe or past the file size limit fail with an
// error the program checks and reports, in place of the signals that end
// the process before the tables are closed.
void ignoreOutputSignals();

// Puts the current folder in front of a relative `path`, as it is: "." and
// ".." stay as typed and no link is resolved, so the path names the same
// file from wherever it is used later. An absolute path stays unchanged.
// False, with the system's error text in `error`, when the current folder
// can't be told (it was removed, for one).
bool makeAbsolute(std::string& path, std::string& error);

}  // namespace orvelta
