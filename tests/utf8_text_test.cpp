/*
 * Checks a table of byte strings against both UTF-8 functions: isOneUtf8Character has to accept
 * just the rows marked as one character, and decodeUtf8 has to give their code point and length in
 * bytes. The rows sit at the edges of the encoding, such as 0x7FF, the last code point in two
 * bytes, and 0x800, the first in three. A second test decodes a character with more text behind
 * it.
 */
#include "export/text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelta {
namespace {

TEST(Utf8Text, OneCharacterIsOnlyOneWellFormedCodePoint) {
  static const struct {
    // Ends at the first zero byte, so U+0000 can't be a row here.
    const char* bytes;
    bool one;
    char32_t codePoint;  // when one
  } cases[] = {
      {";", true, U';'},
      {"\x7f", true, 0x7F},
      {"\xc2\x80", true, 0x80},
      {"\xc3\xa4", true, U'ä'},
      {"\xdf\xbf", true, 0x7FF},
      {"\xe0\xa0\x80", true, 0x800},
      {"\xe2\x82\xac", true, U'€'},
      {"\xed\x9f\xbf", true, 0xD7FF},
      {"\xee\x80\x80", true, 0xE000},
      {"\xef\xbf\xbf", true, 0xFFFF},
      {"\xf0\x90\x80\x80", true, 0x10000},
      {"\xf4\x8f\xbf\xbf", true, 0x10FFFF},
      {"", false, 0},
      {";;", false, 0},
      {"\xc3\xa4;", false, 0},          // a character and one more
      {"\x80", false, 0},               // a continuation byte alone
      {"\xc3", false, 0},               // cut short
      {"\xe2\x82", false, 0},
      {"\xc3\x28", false, 0},           // no continuation byte
      {"\xc0\x80", false, 0},           // overlong forms
      {"\xc1\xbf", false, 0},
      {"\xe0\x80\x80", false, 0},
      {"\xe0\x9f\xbf", false, 0},
      {"\xf0\x80\x80\x80", false, 0},
      {"\xf0\x8f\xbf\xbf", false, 0},
      {"\xed\xa0\x80", false, 0},       // surrogates
      {"\xed\xbf\xbf", false, 0},
      {"\xf4\x90\x80\x80", false, 0},   // above U+10FFFF
      {"\xf7\xbf\xbf\xbf", false, 0},
      {"\xf8\x88\x80\x80\x80", false, 0},  // five-byte leads
      {"\xff", false, 0},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    // Prints unreadable bytes as escapes, so a failure names its row.
    SCOPED_TRACE(::testing::PrintToString(bytes));
    EXPECT_EQ(isOneUtf8Character(bytes), c.one);
    // A rejected row may still begin with a good character, as "\xc3\xa4;" does, so decodeUtf8 is
    // not asked about it.
    if (!c.one) continue;
    const std::optional<Utf8Character> decoded = decodeUtf8(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->CodePoint, c.codePoint);
    EXPECT_EQ(decoded->Length, bytes.size());
  }
}

TEST(Utf8Text, DecodesTheFirstCharacterOfALongerText) {
  const std::optional<Utf8Character> c = decodeUtf8("\xc3\xa4xyz");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->CodePoint, U'ä');
  EXPECT_EQ(c->Length, 2u);
}

}  // namespace
}  // namespace orvelta
