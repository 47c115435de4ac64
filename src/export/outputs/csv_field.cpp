/*
 * Appends a CSV field to the end of a row's text, plain or quoted, with a guard against formulas.
 */
#include "export/outputs/csv_field.h"

namespace orvelta {
namespace {

bool startsLikeAFormula(std::string_view field) {
  if (field.empty()) return false;
  switch (field.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

}  // namespace

void appendCsvField(std::string& out, std::string_view field, std::string_view separator, bool enclose,
                    CsvCell cell) {
  const bool special = field.find_first_of("\"\r\n") != std::string_view::npos;
  // Numbers are exempt, so -5 written as a number stays -5. The text =a"b needs both measures and
  // becomes "'=a""b", the guard coming right after the opening quote.
  const bool guarded = cell == CsvCell::text && startsLikeAFormula(field);
  if (!enclose && !special && field.find(separator) == std::string_view::npos) {
    if (guarded) out += '\'';
    out.append(field);
    return;
  }
  out += '"';
  if (guarded) out += '\'';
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
