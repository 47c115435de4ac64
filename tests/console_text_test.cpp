#include "cli/console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelta {
namespace {

TEST(TextColumns, CountsCharactersWideOnesTwiceAndStrayBytesOnce) {
  static const struct {
    const char* text;
    int columns;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xc3\xa4\xc3\xb6\xc3\xbc", 3},        // äöü: six bytes, three columns
      {"\xe2\x82\xac", 1},                    // €
      {"\xe6\x97\xa5\xe6\x9c\xac", 4},        // 日本
      {"\xf0\x9f\x93\xb7", 2},                // camera emoji
      {"\xff\xfe", 2},                        // not UTF-8: a replacement character each
      {"a\xed\xa0\x80" "b", 5},               // an encoded surrogate: three stray bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textColumns(c.text), c.columns);
  }
}

TEST(ProgressLine, FitsTheTerminalLessOneColumnShowingThePathsEnd) {
  const std::string umlauts = "/fotos/\xc3\xa4\xc3\xb6\xc3\xbc/\xc3\x9f\xc3\x9f\xc3\x9f\xc3\x9f.jpg";  // 19 columns
  const std::string kanji = "/\xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac.jpg";  // 13 columns
  static const struct {
    int columns;
    const char* path;
    const char* line;
  } cases[] = {
      {80, "/a/b.jpg", "7: /a/b.jpg"},
      {12, "/a/b.jpg", "7: /a/b.jpg"},           // 11 columns: just fits
      {11, "/a/b.jpg", "7: ....jpg"},            // the end after "..."
      {8, "/a/b.jpg", "7: ...g"},
      {7, "/a/b.jpg", "7: ..."},
      {6, "/a/b.jpg", "7: "},                    // no room for a path: the count alone
      {2, "/a/b.jpg", "7"},
      {1, "/a/b.jpg", ""},
      {0, "/a/b.jpg", "7: /a/b.jpg"},            // unknown width: 80
      {40, "/x\x1b[2J.jpg", "7: /x?[2J.jpg"},    // control bytes as "?"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " " + c.path);
    EXPECT_EQ(progressLine(7, c.path, c.columns), c.line);
  }

  // Multibyte names are cut by characters, never inside one, and by the
  // columns they take, not their bytes.
  EXPECT_EQ(progressLine(7, umlauts, 23), "7: " + umlauts);
  EXPECT_EQ(progressLine(7, umlauts, 22), "7: ...os/\xc3\xa4\xc3\xb6\xc3\xbc/\xc3\x9f\xc3\x9f\xc3\x9f\xc3\x9f.jpg");
  EXPECT_EQ(progressLine(7, umlauts, 14), "7: ...\xc3\x9f\xc3\x9f\xc3\x9f.jpg");
  EXPECT_EQ(progressLine(7, kanji, 17), "7: " + kanji);
  // One column short of a wide character: it is left out whole.
  EXPECT_EQ(progressLine(7, kanji, 15), "7: ...\xe6\x97\xa5\xe6\x9c\xac.jpg");
  EXPECT_EQ(progressLine(7, kanji, 14), "7: ...\xe6\x9c\xac.jpg");

  for (int columns = 1; columns <= 40; ++columns) {
    for (const std::string& path : {umlauts, kanji, std::string(200, 'x')}) {
      EXPECT_LE(textColumns(progressLine(123456, path, columns)), columns - 1) << columns << " " << path;
    }
  }
}

}  // namespace
}  // namespace orvelta
