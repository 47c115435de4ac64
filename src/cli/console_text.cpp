/*
 * Makes names fit for one terminal row: control bytes are replaced, characters are measured in
 * columns, and a path that is too long loses its beginning. progressLine() brings these together:
 * it cleans the path, splits it into characters with their offsets and widths, and walks back from
 * the end while there is room. Bytes that are not UTF-8 count one column each, so a broken name
 * can be measured and cut like any other.
 */
#include "cli/console_text.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "export/text/text.h"
#include "export/text/utf8_text.h"

namespace orvelta {
namespace {

constexpr int kUnknownColumns = 80;

// Compared as unsigned: where char is signed, the bytes of a multi-byte character are negative and
// would pass for control bytes.
bool isControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The characters a terminal shows two columns wide: the East Asian wide
// and full-width ranges and the emoji blocks.
bool isWide(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  // The first range has to stay the lowest, as the test below uses its start to let ASCII and most
  // Latin text skip the search.
  static constexpr Range kWide[] = {
      {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
      {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x26AA, 0x26AB},
      {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26F2, 0x26F5},   {0x2705, 0x2705},
      {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2755},
      {0x2795, 0x2797},   {0x2B1B, 0x2B1C},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
      {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
      {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
      {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF},
      {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
      {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
      {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
  };
  if (c < kWide[0].first) return false;
  for (const Range& range : kWide) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// Where each character of `text` begins and how many columns it takes.
struct Shown {
  size_t offset;
  int columns;
};
std::vector<Shown> characters(std::string_view text) {
  std::vector<Shown> out;
  size_t i = 0;
  while (i < text.size()) {
    const std::optional<Utf8Character> c = decodeUtf8(text.substr(i));
    if (c) {
      out.push_back({i, isWide(c->CodePoint) ? 2 : 1});
      i += c->Length;
    } else {
      out.push_back({i, 1});
      // Goes on by one byte only, so that a good character right after a broken byte is still
      // found.
      ++i;
    }
  }
  return out;
}

}  // namespace

void appendShownText(std::string& out, std::string_view text) {
  // What `out` held before is left alone, such as line breaks already added.
  const size_t start = out.size();
  out.append(text);
  for (size_t i = start; i < out.size(); ++i) {
    if (isControlByte(out[i])) out[i] = '?';
  }
}

std::string shownText(std::string_view text) {
  std::string out;
  appendShownText(out, text);
  return out;
}

int textColumns(std::string_view text) {
  int columns = 0;
  for (const Shown& c : characters(text)) columns += c.columns;
  return columns;
}

std::string progressLine(int64_t files, std::string_view path, int columns) {
  // 80 columns leave 79 to fill.
  const int room = (columns > 0 ? columns : kUnknownColumns) - 1;
  std::string line;
  appendDecimal(line, files);
  line += ": ";
  // The count and its colon are ASCII: a byte a column.
  const int prefix = static_cast<int>(line.size());
  // Without room for the count and "..." only the count is shown, cut if need be: for file 12 in 3
  // columns, room is 2 and "12: " becomes "12".
  if (prefix + 3 > room) {
    line.resize(std::min(line.size(), static_cast<size_t>(std::max(room, 0))));
    return line;
  }
  const std::string shown = shownText(path);
  const std::vector<Shown> chars = characters(shown);
  int total = 0;
  for (const Shown& c : chars) total += c.columns;
  if (prefix + total <= room) return line + shown;

  // The end of the path, as much as fits after "...".
  const int left = room - prefix - 3;
  // File 7 in 20 columns: room 19, prefix 3, so 13 columns are left for the end of the path. A
  // wide character that meets a single free column is left out whole, and the line ends up one
  // column shorter.
  int used = 0;
  size_t first = chars.size();
  while (first > 0 && used + chars[first - 1].columns <= left) used += chars[--first].columns;
  line += "...";
  // When not even the last character fits, `first` is still the size and there is no offset to
  // read.
  if (first < chars.size()) line.append(shown, chars[first].offset, std::string::npos);
  return line;
}

}  // namespace orvelta
