#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvelta {

// One character of UTF-8 text: its code point and how many bytes it takes.
struct Utf8Character {
  char32_t CodePoint = 0;
  size_t Length = 0;
};

// Decodes the character at the start of `text`. Nothing when the bytes
// there are not well-formed UTF-8: a continuation byte where a character
// begins, a sequence cut short, an overlong form (C0 80, E0 80 80), an
// encoded surrogate (ED A0 80) or a value above U+10FFFF (F4 90 80 80).
std::optional<Utf8Character> decodeUtf8(std::string_view text);

// True when `text` is exactly one well-formed UTF-8 character.
bool isOneUtf8Character(std::string_view text);

}  // namespace orvelta
