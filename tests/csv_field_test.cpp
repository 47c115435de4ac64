// The CSV form's fields: quoting, and the texts a spreadsheet would run as
// formulas.

#include <gtest/gtest.h>

#include <string>

#include "export/outputs/csv_field.h"
#include "export/export_run.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

// The apostrophe that keeps a text cell from running as a formula depends on the first character
// alone, and it goes inside the quotes: =A1;B1 holds the separator, so it becomes "'=A1;B1". The
// apostrophe by itself brings no quotes, as '=1+2 shows.
TEST(CsvField, QuotesWhatNeedsItAndKeepsFormulasText) {
  const struct {
    const char* name;
    std::string field;
    const char* separator;
    bool enclose;
    // A number is spared the apostrophe, so -5 stays a value, but not the quoting: with 0 as the
    // separator, 105 would otherwise split into two cells.
    CsvCell cell;
    std::string expected;
  } cases[] = {
      {"plain", "a.jpg", ";", false, CsvCell::text, "a.jpg"},
      {"separator", "a;b", ";", false, CsvCell::text, "\"a;b\""},
      {"quote", "say \"x\"", ";", false, CsvCell::text, "\"say \"\"x\"\"\""},
      {"CR and LF", "a\rb\nc", ";", false, CsvCell::text, "\"a\rb\nc\""},
      {"enclosed", "a", ";", true, CsvCell::text, "\"a\""},
      {"empty enclosed", "", ";", true, CsvCell::text, "\"\""},
      {"=", "=1+2", ";", false, CsvCell::text, "'=1+2"},
      {"+", "+49 Foto", ";", false, CsvCell::text, "'+49 Foto"},
      {"-", "-rf", ";", false, CsvCell::text, "'-rf"},
      {"@", "@SUM(A1)", ";", false, CsvCell::text, "'@SUM(A1)"},
      {"tab", "\tx", ";", false, CsvCell::text, "'\tx"},
      {"CR first", "\rx", ";", false, CsvCell::text, "\"'\rx\""},
      {"LF first is quoted only", "\nx", ";", false, CsvCell::text, "\"\nx\""},
      {"formula with a quote", "=HYPERLINK(\"http://x\")", ";", false, CsvCell::text,
       "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"formula with the separator", "=A1;B1", ";", false, CsvCell::text, "\"'=A1;B1\""},
      {"formula enclosed", "=1", ";", true, CsvCell::text, "\"'=1\""},
      {"formula, tab separator", "\t=1", "\t", false, CsvCell::text, "\"'\t=1\""},
      {"starter later in the text", "a=1+2", ";", false, CsvCell::text, "a=1+2"},
      {"already a quote first", "'=1", ";", false, CsvCell::text, "'=1"},
      {"negative number", "-5", ";", false, CsvCell::number, "-5"},
      {"number holding the separator", "105", "0", false, CsvCell::number, "\"105\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row already holds a cell, so a function that overwrites instead of appending fails here.
    std::string out = "x;";
    appendCsvField(out, c.field, c.separator, c.enclose, c.cell);
    EXPECT_EQ(out, "x;" + c.expected);
  }
}

// Through a whole run: the path, series and extension cells of names that
// start like formulas are kept text; the numbers and the plain tables stay
// as they are.
TEST(CsvField, RunKeepsFormulaNamesTextInEveryTextColumnOnly) {
  TempDir dir;
  writeFile(dir / "=1+2.txt", "12");
  // Only the extension starts like a formula here, so the apostrophe belongs in the third cell and
  // not before the path.
  writeFile(dir / "x.=cmd", "");
  // The folder name fills the series cell and also begins the path cell, so one file tests both;
  // the minus sign is not at the start of a cell and stays bare.
  writeFile(dir / "@a/-b.txt", "3");
#ifndef _WIN32  // names Windows does not allow
  writeFile(dir / "=HYPERLINK(\"h\")\nzwei.txt", "4");
#endif
  TRunSettings settings = defaultSettingsFor(dir.path());
  // Without dimensions and date a row has four cells: path, series, extension and size. The date
  // would differ from run to run.
  settings.WithDimensions = false;
  settings.WithDate = false;

  class QuietReporter final : public RunReporter {
    void setStatusCaption(std::string_view, CaptionKind) override {}
    void showMessage(std::string_view) override {}
  } reporter;
  ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter).State, 0);
  const std::string plain = readFile(settings.PhotoTablePath);
  EXPECT_NE(plain.find("=1+2.txt;;txt;2\r\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find(testing::native("@a/-b.txt;@a;txt;1\r\n")), std::string::npos) << plain;

  // The second run writes to the same paths. Its rows for the two tables expect 0 bytes although
  // the first run left them filled, so they must be emptied before their sizes are taken.
  settings.Csv = true;
  ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter).State, 0);
  std::string expected =
      "\xEF\xBB\xBFURL Foto;Serienname;Dateinamenerweiterung;Foto-Größe in Byte\r\n"
      "'=1+2.txt;;txt;2\r\n";
#ifndef _WIN32
  expected += "\"'=HYPERLINK(\"\"h\"\")\nzwei.txt\";;txt;1\r\n";
#endif
  expected += testing::native("'@a/-b.txt;'@a;txt;1\r\n") +
              "Fotos_Vemlo.txt;;txt;0\r\nSerien_Vemlo.txt;;txt;0\r\nx.=cmd;;'=cmd;0\r\n";
  EXPECT_EQ(readFile(settings.PhotoTablePath), expected);
  // A series gets a line whenever it differs from the row before: the start folder's files, then
  // @a, then the start folder again. Its empty name is written as "" here, while the photo table
  // leaves that cell bare.
  EXPECT_EQ(readFile(settings.SeriesTablePath), "\xEF\xBB\xBFSerienname\r\n\"\"\r\n'@a\r\n\"\"\r\n");
}

}  // namespace
}  // namespace orvelta
