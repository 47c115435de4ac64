/*
 * Decodes one UTF-8 character strictly: the lead byte sets the length and the smallest value
 * allowed, the following bytes add six bits each, and range checks come last. isOneUtf8Character
 * builds on this by comparing lengths.
 */
#include "export/text/utf8_text.h"

namespace orvelta {

std::optional<Utf8Character> decodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Where char is signed, bytes from 0x80 up would be negative and pass as ASCII.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Utf8Character{lead, 1};
  size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;  // below it the same value has a shorter form
  if (lead >= 0xC0 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return std::nullopt;  // a continuation byte, or a lead of five bytes or more
  }
  if (text.size() < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    // E2 82 AC: 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF) return std::nullopt;
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return Utf8Character{value, length};
}

bool isOneUtf8Character(std::string_view text) {
  const std::optional<Utf8Character> character = decodeUtf8(text);
  // Empty text decodes to nothing, so it gives false; "ab" fails as 1 against 2.
  return character && character->Length == text.size();
}

}  // namespace orvelta
