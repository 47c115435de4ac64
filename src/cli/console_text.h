#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvelta {

// `text` as the console shows it: every control byte (0x00-0x1F, 0x7F)
// becomes "?", so that a name can't move the cursor, retitle the terminal
// or clear it.
std::string shownText(std::string_view text);
void appendShownText(std::string& out, std::string_view text);

// The columns `text` takes on a terminal: one a character, two for a wide
// (East Asian or emoji) one, and one for each byte that is not part of
// well-formed UTF-8, which a terminal shows as a replacement character.
int textColumns(std::string_view text);

// The progress line for the `files`-th file, at `path`: "N: path" as
// shownText() shows it, in at most `columns` - 1 columns, so that the
// cursor after it never wraps onto a new row and the next update, written
// over it, leaves nothing behind. A path too long for that shows its end
// after "...". `columns` 0 (the width can't be told) counts as 80.
std::string progressLine(int64_t files, std::string_view path, int columns);

}  // namespace orvelta
