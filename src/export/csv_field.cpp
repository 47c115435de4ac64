/*
 * One scan for quotes and line breaks decides both whether to enclose and whether to copy
 * character by character.
 */
#include "export/csv_field.h"

namespace orvelta {

void appendCsvField(std::string& out, std::string_view field, std::string_view separator, bool enclose) {
  const bool special = field.find_first_of("\"\r\n") != std::string_view::npos;
  // An empty separator is found at position 0, so it encloses every field.
  if (!enclose && !special && field.find(separator) == std::string_view::npos) {
    out.append(field);
    return;
  }
  out += '"';
  if (!special) {
    out.append(field);
  } else {
    for (const char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
  }
  out += '"';
}

}  // namespace orvelta
