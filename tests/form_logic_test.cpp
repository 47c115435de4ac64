// What both windows decide without a toolkit: the refresh, the radio items,
// the help text, the application title and the settings of a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/run_settings.h"
#include "platform/paths.h"
#include "test_support.h"
#include "window/form_logic.h"

namespace orvelta {
namespace {

using testing::native;

// Paths written with "/" for the system's delimiter.
const std::string kDefaultStart = native("/home/anna/fotos");
// The photo preview for the defaults: relative paths, no quotes, ";" between columns and every
// column box ticked. The second "[Pfad]" is the column that matches the series table. Later tests
// cut pieces out of this string, so the order of its columns and the spelling of each matter.
const std::string kAllColumns = "[Pfad]DATEINAME;[Pfad];ERWEITERUNG;BYTES;BREITE;HÖHE;DATEIDATUM";

// Applies `change` to fresh default fields before the one refresh, so a test names just the
// control it is about. The same folder serves as the default start and as the fallback the refresh
// takes for an empty start path.
TFormFields refreshed(const std::function<void(TFormFields&)>& change) {
  TFormFields fields = defaultFormFields(kDefaultStart);
  change(fields);
  return refreshedFields(fields, kDefaultStart);
}

TEST(RefreshedFields, DefaultsShowTheStartFolderTargetsAndPreviews) {
  const TFormFields fields = refreshedFields(defaultFormFields(kDefaultStart), kDefaultStart);
  EXPECT_EQ(fields.StartPath, native("/home/anna/fotos/"));
  EXPECT_EQ(fields.PhotoTablePath, native("/home/anna/fotos/Fotos_Vemlo.txt"));
  EXPECT_EQ(fields.SeriesTablePath, native("/home/anna/fotos/Serien_Vemlo.txt"));
  EXPECT_EQ(fields.Separator, ";");
  EXPECT_EQ(fields.PhotoPreview, kAllColumns);
  EXPECT_EQ(fields.SeriesPreview, "[Pfad]");
  // A second refresh changes nothing: a window writes nothing back.
  const TFormFields again = refreshedFields(fields, kDefaultStart);
  EXPECT_EQ(again.StartPath, fields.StartPath);
  EXPECT_EQ(again.Separator, fields.Separator);
  EXPECT_EQ(again.PhotoPreview, fields.PhotoPreview);
}

TEST(RefreshedFields, StartPathEndsInTheDelimiterAndAnEmptyOneGetsTheDefault) {
  const struct {
    std::string typed;
    std::string start;
  } cases[] = {
      {native("/tmp/bilder"), native("/tmp/bilder/")},
      {native("/tmp/bilder/"), native("/tmp/bilder/")},
      {"bilder", native("bilder/")},  // a relative one stays as typed
      {"", native("/home/anna/fotos/")},  // not the root folder
      {native("/"), native("/")},
  };
  // The table paths are checked as the expected start plus a bare file name. That works because
  // the refreshed start already ends in the delimiter: "/tmp/bilder" becomes "/tmp/bilder/" and
  // the photo table "/tmp/bilder/Fotos_Vemlo.txt".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const TFormFields fields = refreshed([&](TFormFields& f) { f.StartPath = c.typed; });
    EXPECT_EQ(fields.StartPath, c.start);
    EXPECT_EQ(fields.PhotoTablePath, c.start + "Fotos_Vemlo.txt");
    EXPECT_EQ(fields.SeriesTablePath, c.start + "Serien_Vemlo.txt");
  }
}

// A character here is a whole UTF-8 sequence, not a byte: from "a€" all three bytes of the euro
// sign must survive. An empty field falls back to ";", and a continuation byte with no lead byte
// counts as one character.
TEST(RefreshedFields, SeparatorIsItsLastCharacterAlone) {
  const struct {
    const char* typed;
    const char* separator;
  } cases[] = {
      {";,", ","},                                // a comma typed after ";"
      {"abc", "c"},                               // pasted at the end
      {"", ";"},                                  // cleared
      {"\t", "\t"},
      {";\xC3\xA4", "\xC3\xA4"},                  // ä, two bytes
      {"a\xE2\x82\xAC", "\xE2\x82\xAC"},          // €, three bytes
      {"\xC3\xA4\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},  // a camera, four bytes
      {"a\x80", "\x80"},                          // a stray byte alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const TFormFields fields = refreshed([&](TFormFields& f) { f.Separator = c.typed; });
    EXPECT_EQ(fields.Separator, c.separator);
    // The caret goes behind the separator and is counted in bytes: 1 for ";" but 4 for the camera.
    EXPECT_EQ(separatorCaret(fields), fields.Separator.size());
    // A std::string, because two `const char*` cannot be joined with +.
    const std::string s = c.separator;
    EXPECT_EQ(fields.PhotoPreview,
              "[Pfad]DATEINAME" + s + "[Pfad]" + s + "ERWEITERUNG" + s + "BYTES" + s + "BREITE" + s + "HÖHE" + s +
                  "DATEIDATUM");
  }
}

// Each removed piece starts with its separator, so erasing it leaves no doubled or trailing ";".
// One box may stand for two columns: without dimensions both BREITE and HÖHE go.
TEST(RefreshedFields, EachColumnBoxRemovesExactlyItsPlaceholders) {
  const struct {
    bool TFormFields::*box;
    const char* removed;
  } cases[] = {
      {&TFormFields::WithExtension, ";ERWEITERUNG"},
      {&TFormFields::WithSize, ";BYTES"},
      {&TFormFields::WithDimensions, ";BREITE;HÖHE"},
      {&TFormFields::WithDate, ";DATEIDATUM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    std::string expected = kAllColumns;
    // The piece must occur in kAllColumns as spelled: otherwise find() gives npos and erase()
    // throws std::out_of_range.
    expected.erase(expected.find(c.removed), std::string(c.removed).size());
    const TFormFields fields = refreshed([&](TFormFields& f) { f.*c.box = false; });
    EXPECT_EQ(fields.PhotoPreview, expected);
    EXPECT_EQ(fields.SeriesPreview, "[Pfad]");
  }
  const TFormFields none = refreshed([](TFormFields& f) {
    f.WithExtension = f.WithSize = f.WithDimensions = f.WithDate = false;
  });
  EXPECT_EQ(none.PhotoPreview, "[Pfad]DATEINAME;[Pfad]");
}

// The prefix and the quotes belong to both path columns of the photo table and to the series table
// alike. For pmRelativeUpUp with quotes the series preview is "../../[Pfad]" inside quotes, the
// same text as the second photo column, so rows of the two tables can be matched. `photoStart`
// ends in ";" because the remaining columns, which are never quoted, are appended to it below.
TEST(RefreshedFields, PathFormsGiveThePrefixesAndQuotesEncloseBothPaths) {
  const std::string up = native("../");
  const std::string start = native("/home/anna/fotos/");
  const struct {
    int form;
    bool quoted;
    std::string photoStart;
    std::string series;
  } cases[] = {
      {pmAbsolute, false, start + "[Pfad]DATEINAME;" + start + "[Pfad];", start + "[Pfad]"},
      {pmAbsolute, true, "\"" + start + "[Pfad]DATEINAME\";\"" + start + "[Pfad]\";", "\"" + start + "[Pfad]\""},
      {pmRelative, true, "\"[Pfad]DATEINAME\";\"[Pfad]\";", "\"[Pfad]\""},
      {pmRelativeUp, false, up + "[Pfad]DATEINAME;" + up + "[Pfad];", up + "[Pfad]"},
      {pmRelativeUpUp, true, "\"" + up + up + "[Pfad]DATEINAME\";\"" + up + up + "[Pfad]\";",
       "\"" + up + up + "[Pfad]\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.series);
    const TFormFields fields = refreshed([&](TFormFields& f) {
      f.PathForm = c.form;
      f.QuotePaths = c.quoted;
    });
    EXPECT_EQ(fields.PhotoPreview, c.photoStart + "ERWEITERUNG;BYTES;BREITE;HÖHE;DATEIDATUM");
    EXPECT_EQ(fields.SeriesPreview, c.series);
  }
  // The absolute prefix is the start path as the refresh left it.
  const TFormFields typed = refreshed([](TFormFields& f) {
    f.PathForm = pmAbsolute;
    f.StartPath = native("/tmp/x");
  });
  EXPECT_EQ(typed.SeriesPreview, native("/tmp/x/[Pfad]"));
}

TEST(PathFormCaption, FourItemsWithTheDelimiter) {
  // A one-character string, so that + joins text instead of doing arithmetic on a char.
  const std::string d(1, kPathDelimiter);
  EXPECT_EQ(pathFormCaption(0), "Absolute Pfade");
  EXPECT_EQ(pathFormCaption(1), "Relative Pfade");
  EXPECT_EQ(pathFormCaption(2), "Relative Pfade (.." + d + "?)");
  EXPECT_EQ(pathFormCaption(3), "Relative Pfade (.." + d + ".." + d + "?)");
  // An index past the four items yields an empty caption.
  EXPECT_EQ(pathFormCaption(4), "");
}

TEST(HelpText, LinesEndInCrLfColumnsIndentedAndTheMakersBlockLast) {
  const std::string text = helpText();
  // For a shorter text `size() - 2` would wrap round and substr() would throw, so the test has to
  // stop here.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  // Cuts the text at each CRLF; `at` moves to just behind the pair, and the loop ends when the
  // last pair closes the text.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    // Must be an ASSERT: with npos, `end + 2` would wrap to 1 and the loop would start over
    // without end.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // Splitting at pairs leaves a lone CR or LF inside a line, which this finds.
  for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  const std::vector<std::string> expected = {
      "Erzeuge aus Verzeichnisstruktur mit Bilddateien zwei Tabellen (TXT-Dateien)",
      "für den Import in eine Datenbank, Tabellenkalkulation o.ä.",
      "1x Seriendatei (jede Zeile entspricht einem Verzeichnis)",
      "1x Fotodatei (jede Zeile entspricht einer Bilddatei)",
      "",
      "Reihenfolge d. Spalten in Fotodatei (wenn alle Häkchen gesetzt):",
      " 1. URL Foto",
      " 2. Serienname (sollte in DB mit Seriendatei verknüpft werden)",
      " 3. Dateinamenerweiterung",
      " 4. Foto-Größe in Byte",
      " 5. Foto-Breite (bmp,jpg,jpeg) oder 0",
      " 6. Foto-Höhe (bmp,jpg,jpeg) oder 0",
      " 7. Foto-Datei-Erstellungsdatum",
      "",
      "",
      "",
      "Orvelta",
      "Version " ORVELTA_VERSION,
      "Listet Ordnerbäume mit Bildern als Text-Tabellen auf.",
  };
  EXPECT_EQ(lines, expected);
}

TEST(ApplicationTitle, ExecutableNameWithoutFolderCutAtTheFirstDotLowerCased) {
  // The folder ends at the last "/" or "\", then the name is cut at its first dot, so
  // "Foto.Neu.exe" gives "Foto" and ".hidden" nothing. The first character keeps its case and is
  // not raised: "orvelta" stays as it is. The literal before "BILD" is split because the B would
  // otherwise be read as part of the hex escape.
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/usr/bin/orvelta", "orvelta"},
      {"/mnt/c/Programme/ORVELTA.EXE", "Orvelta"},
      {"C:\\Programme\\Orvelta\\ORVELTA.EXE", "Orvelta"},  // either delimiter
      {"C:\\x/y\\Foto.Neu.exe", "Foto"},
      {"/opt/Orvelta.Neu.bin", "Orvelta"},
      {"/x/\xC3\x84\xC3\x96" "BILD", "\xC3\x84\xC3\x96" "bild"},  // only A to Z change
      {"ORVELTA", "Orvelta"},
      {"/x/.hidden", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(applicationTitle(c.path), c.title) << c.path;
}

// Each control reaches its own setting: one control changed from its
// default at a time, every other setting stays at the default's.
TEST(FormRunSettings, EachControlMapsToItsSetting) {
  // The three paths all differ, so a mix-up between them shows. No refresh runs here: the settings
  // take the fields as they stand, and the two-byte separator must arrive whole.
  TFormFields fields = defaultFormFields(kDefaultStart);
  fields.StartPath = native("/a/start/");
  fields.PhotoTablePath = native("/a/photo.txt");
  fields.SeriesTablePath = native("/a/series.txt");
  fields.Separator = "\xC3\xA4";
  const TRunSettings base = formRunSettings(fields);
  EXPECT_EQ(base.StartPath, fields.StartPath);
  EXPECT_EQ(base.PhotoTablePath, fields.PhotoTablePath);
  EXPECT_EQ(base.SeriesTablePath, fields.SeriesTablePath);
  EXPECT_EQ(base.Separator, "\xC3\xA4");
  EXPECT_EQ(base.PathMode, pmRelative);
  EXPECT_FALSE(base.QuotePaths);
  EXPECT_TRUE(base.WithExtension && base.WithSize && base.WithDimensions && base.WithDate);
  EXPECT_FALSE(base.KeepGoing);
  EXPECT_EQ(base.ReadAheadThreads, kReadAheadAuto);

  // The order of this list defines the `flag` indexes in `boxes` below; change both together.
  const auto flags = [](const TRunSettings& s) {
    return std::vector<bool>{s.QuotePaths, s.WithExtension, s.WithSize, s.WithDimensions, s.WithDate};
  };
  const struct {
    const char* control;
    bool TFormFields::*box;
    std::size_t flag;  // index in flags()
  } boxes[] = {
      {"CheckBox5", &TFormFields::QuotePaths, 0},  {"CheckBox3", &TFormFields::WithExtension, 1},
      {"CheckBox1", &TFormFields::WithSize, 2},    {"CheckBox2", &TFormFields::WithDimensions, 3},
      {"CheckBox4", &TFormFields::WithDate, 4},
  };
  for (const auto& c : boxes) {
    SCOPED_TRACE(c.control);
    TFormFields changed = fields;
    // Toggled rather than cleared, since QuotePaths starts false and the column boxes true. For
    // WithSize the flags go from 0,1,1,1,1 to 0,1,0,1,1, and a control wired to the wrong setting
    // differs in two places.
    changed.*c.box = !(changed.*c.box);
    std::vector<bool> expected = flags(base);
    expected[c.flag] = !expected[c.flag];
    const TRunSettings settings = formRunSettings(changed);
    EXPECT_EQ(flags(settings), expected);
    EXPECT_EQ(settings.PathMode, pmRelative);
  }
  // Counts through the path forms, which relies on their constants being consecutive integers.
  for (int form = pmAbsolute; form <= pmRelativeUpUp; ++form) {
    TFormFields changed = fields;
    changed.PathForm = form;
    const TRunSettings settings = formRunSettings(changed);
    EXPECT_EQ(settings.PathMode, form);
    EXPECT_EQ(flags(settings), flags(base));
  }
}

TEST(PrepareStartPath, RelativeFromTheCurrentFolderAbsoluteAsItIs) {
  std::string error;
  TRunSettings absolute = defaultSettingsFor(std::filesystem::current_path().string());
  // Copied before the call, which works on the settings in place. The copy also ends in the
  // delimiter, so it serves below as the prefix for the relative path.
  const std::string start = absolute.StartPath;
  ASSERT_TRUE(prepareStartPath(absolute, error)) << error;
  EXPECT_EQ(absolute.StartPath, start);

  TRunSettings relative = defaultSettingsFor(native("fotos/../bilder"));
  ASSERT_TRUE(prepareStartPath(relative, error)) << error;
  // "." and ".." as typed, in front of it the current folder.
  EXPECT_EQ(relative.StartPath, start + native("fotos/../bilder/"));
  // The table paths must follow the completed start path, not stay relative to the current folder.
  EXPECT_EQ(relative.PhotoTablePath, relative.StartPath + "Fotos_Vemlo.txt");
  EXPECT_EQ(relative.SeriesTablePath, relative.StartPath + "Serien_Vemlo.txt");
}

}  // namespace
}  // namespace orvelta
