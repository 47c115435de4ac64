#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace orvelta {

// Texts are bytes; lower-casing changes only the ASCII letters A to Z.
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// True when `text` ends with `lowerSuffix` after lower-casing A to Z.
inline bool endsWithFolded(std::string_view text, std::string_view lowerSuffix) {
  if (text.size() < lowerSuffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    if (lowerAscii(tail[i]) != lowerSuffix[i]) return false;
  }
  return true;
}

// Appends a name to a table text; a line-break byte (CR or LF) becomes "?",
// so that every file stays exactly one row.
inline void appendNameText(std::string& out, std::string_view name) {
  const size_t start = out.size();
  out.append(name);
  // Names almost never hold a line break, and this runs for every path of
  // every row: memchr looks many bytes at a time, a loop one by one.
  if (name.empty() || (std::memchr(name.data(), '\r', name.size()) == nullptr &&
                       std::memchr(name.data(), '\n', name.size()) == nullptr)) {
    return;
  }
  for (size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == '\n') out[i] = '?';
  }
}

// What a name's line-break bytes become: "?" in the plain tables, where
// every file must stay one line; kept where the form can hold them (CSV
// fields in quotes, database columns).
enum class LineBreaks { asQuestionMarks, kept };

inline void appendName(std::string& out, std::string_view name, LineBreaks breaks) {
  if (breaks == LineBreaks::kept) {
    out.append(name);
  } else {
    appendNameText(out, name);
  }
}

// Room for any int64_t in decimal, with its sign.
inline constexpr size_t kDecimalDigitsMax = 20;

// Writes `value` in decimal, "-" first when negative, no grouping, so that
// it ends just before `end`; returns where it begins.
inline char* formatDecimal(char* end, int64_t value) {
  char* p = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

// Appends a finite real number with a '.', in fixed notation and with as
// few digits as read back to the same number ("51.178281", "-3", "0.5").
inline void appendShortestDecimal(std::string& out, double value) {
  char digits[400];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  if (written.ec == std::errc()) out.append(digits, written.ptr);
}

// Appends a decimal number, "-" first when negative, no grouping.
inline void appendDecimal(std::string& out, int64_t value) {
  char digits[kDecimalDigitsMax];
  char* end = digits + sizeof digits;
  const char* begin = formatDecimal(end, value);
  out.append(begin, static_cast<size_t>(end - begin));
}

}  // namespace orvelta
