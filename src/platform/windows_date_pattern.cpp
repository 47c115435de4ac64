#include "platform/windows_date_pattern.h"

namespace orvelta {
namespace {

size_t runLength(std::string_view text, size_t begin) {
  size_t end = begin;
  while (end < text.size() && text[end] == text[begin]) ++end;
  return end - begin;
}

void appendLiteral(std::string& out, char c) {
  if (c == '%') out += '%';
  out += c;
}

}  // namespace

// Compiled on every system so that its tests run everywhere; only the
// Windows layer uses it.
std::string strftimeFromWindowsDatePicture(std::string_view picture) {
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    if (c == '\'') {
      // Quoted text up to the next lone quote; a doubled quote is one quote.
      ++i;
      if (i < picture.size() && picture[i] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        appendLiteral(out, picture[i++]);
      }
      continue;
    }
    const size_t run = runLength(picture, i);
    switch (c) {
      case 'd':
        out += run == 1 ? "%-d" : run == 2 ? "%d" : run == 3 ? "%a" : "%A";
        break;
      case 'M':
        out += run == 1 ? "%-m" : run == 2 ? "%m" : run == 3 ? "%b" : "%B";
        break;
      case 'y':
        out += run == 1 ? "%-y" : run == 2 ? "%y" : "%Y";
        break;
      case 'g':
        break;
      default:
        for (size_t k = 0; k < run; ++k) appendLiteral(out, c);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace orvelta
