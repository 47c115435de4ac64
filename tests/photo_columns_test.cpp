// The photo row's columns: the CSV form and the catalogue, both made from
// kPhotoColumns, agree with it and with each other for every setting.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/outputs/csv_field.h"
#include "export/outputs/photo_columns.h"
#include "export/outputs/sqlite_catalogue.h"
#include "format_fixtures.h"
#include "picture_fixtures.h"
#include "catalogue_query.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;

using testing::Rows;
using testing::Value;
using testing::query;

class QuietReporter final : public RunReporter {
 public:
  void setStatusCaption(std::string_view, CaptionKind) override {}
  void showMessage(std::string_view) override {}
};

// The CSV table's rows after its byte-order mark, for names without the
// separator or quotes.
std::vector<std::vector<std::string>> csvRows(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  EXPECT_TRUE(table.starts_with("\xEF\xBB\xBF"));
  size_t at = 3;
  for (size_t end; (end = table.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::vector<std::string>& row = rows.emplace_back();
    const std::string line = table.substr(at, end - at);
    size_t from = 0;
    for (size_t cut; (cut = line.find(';', from)) != std::string::npos; from = cut + 1) {
      row.push_back(line.substr(from, cut - from));
    }
    row.push_back(line.substr(from));
  }
  return rows;
}

// "2005-06-19T14:03:22" as germanSettings() writes it; empty for NULL.
std::string germanDate(const Value& iso) {
  if (!iso) return "";
  std::string text = iso->substr(8, 2) + "." + iso->substr(5, 2) + "." + iso->substr(0, 4);
  const std::string time = iso->substr(11);
  return time == "00:00:00" ? text : text + " " + time;
}

// A picture with a capture date, one file without, and one in a series of
// its own.
void makeTree(const TempDir& dir) {
  using namespace testing;
  // Its Exif block tells everything a camera can: texts, a number, the
  // position south and west, below the sea.
  const auto ascii = [](uint16_t tag, std::string text) { return ExifField{tag, 2, {}, text + '\0'}; };
  const std::string exif = exifBlock(
      true, {ascii(0x010F, "Canon"), ascii(0x0110, "Canon EOS R5"), {0x0112, 3, {6}}},
      {ascii(0x9003, "2019:12:31 23:59:58"), ascii(0x9011, "-03:00"), ascii(0xA434, "RF24-105mm F4 L IS USM")},
      {ascii(1, "S"), {2, 5, {33, 1, 52, 1, 30, 1}}, ascii(3, "W"), {4, 5, {70, 1, 30, 1, 0, 1}}, {5, 1, {1}},
       {6, 5, {4305, 10}}});
  writeFile(dir / "a.png", pngSignature() + pngIhdr(3, 2) + pngChunk("eXIf", exif) + pngChunk("IEND", ""));
  writeFile(dir / "b.txt", "12345");
  makeFolders(dir / "sub");
  writeFile(dir / "sub/c.bmp", makeBitmap(40, 7, 5));
  long long stamp = 1118880000;  // 2005-06-16 00:00:00 UTC: one at midnight
  for (const char* name : {"a.png", "b.txt", "sub/c.bmp"}) {
    setModificationTime(dir / name, stamp);
    stamp += 50602;
  }
}

// Every combination of the settings that include columns. In each, the CSV
// header names the included columns in the table's order and every CSV row
// has as many fields; the catalogue has all the table's columns in its
// order, NULL exactly where the CSV has no field, and the same value as the
// CSV where it has one.
TEST(PhotoColumns, CsvAndCatalogueFollowTheTableForEveryCombinationOfSettings) {
  TempDir dir;
  makeTree(dir);
  bool TRunSettings::* const switches[] = {&TRunSettings::WithExtension, &TRunSettings::WithSize,
                                           &TRunSettings::WithDimensions, &TRunSettings::WithDate,
                                           &TRunSettings::WithCaptureDate};
  Rows catalogueColumns = {{"id"}};
  for (const TPhotoColumn& column : kPhotoColumns) {
    if (column.CatalogueColumn != nullptr) catalogueColumns.push_back({std::string(column.catalogueName())});
  }
  for (unsigned mask = 0; mask < 1u << std::size(switches); ++mask) {
    SCOPED_TRACE("settings " + std::to_string(mask));
    TRunSettings settings = defaultSettingsFor(dir.path());
    settings.Csv = true;
    settings.Formats = TPictureFormats::fmAll;
    for (size_t i = 0; i < std::size(switches); ++i) settings.*switches[i] = (mask >> i & 1) != 0;
    TempDir out;
    const std::string database = out / "k.sqlite";
    {
      SqliteCatalogue catalogue(database, settings, "1");
      QuietReporter reporter;
      ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 0)
          << catalogue.error();
    }

    std::vector<std::string> headers;
    for (const TPhotoColumn& column : kPhotoColumns) {
      if (column.CsvHeader != nullptr && column.includedBy(settings)) headers.emplace_back(column.CsvHeader);
    }
    const std::vector<std::vector<std::string>> csv = csvRows(testing::readFile(settings.PhotoTablePath));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], headers);
    EXPECT_EQ(query(database, "SELECT name FROM pragma_table_info('photos') ORDER BY cid"), catalogueColumns);

    // The series name first, then the photos table's columns after its id.
    const Rows photos = query(database, "SELECT s.name, p.* FROM photos p JOIN series s ON s.id = p.series_id "
                                        "ORDER BY p.id");
    ASSERT_EQ(photos.size() + 1, csv.size());
    bool sawCaptureDate = false;
    for (size_t row = 0; row < photos.size(); ++row) {
      const std::vector<std::string>& fields = csv[row + 1];
      SCOPED_TRACE(fields[0]);
      ASSERT_EQ(fields.size(), headers.size());
      size_t field = 0;
      size_t value = 2;
      for (const TPhotoColumn& column : kPhotoColumns) {
        const bool inCsv = column.CsvHeader != nullptr && column.includedBy(settings);
        Value stored;
        if (column.CatalogueColumn != nullptr) {
          stored = photos[row][value++];
          // A date or an optional value can be missing, and is NULL then.
          if (!column.includedBy(settings)) {
            EXPECT_FALSE(stored.has_value()) << column.CatalogueColumn;
          } else if (column.Form != ColumnForm::date && column.Form != ColumnForm::optionalText &&
                     column.Form != ColumnForm::optionalNumber && column.Form != ColumnForm::decimal) {
            EXPECT_TRUE(stored.has_value()) << column.CatalogueColumn;
          }
        } else if (column.Value.Text == &TPhotoFacts::Series) {
          stored = photos[row][0];
        }
        if (!inCsv) continue;
        const std::string& written = fields[field++];
        SCOPED_TRACE(column.CsvHeader);
        if (column.Form == ColumnForm::date) {
          EXPECT_EQ(germanDate(stored), written);
          sawCaptureDate = sawCaptureDate || (column.Value.Date == &TPhotoFacts::Captured && !written.empty());
        } else if (column.Form == ColumnForm::decimal) {
          // The catalogue holds the number, the CSV its digits.
          ASSERT_EQ(stored.has_value(), !written.empty());
          if (stored) {
            EXPECT_DOUBLE_EQ(std::stod(*stored), std::stod(written));
          }
        } else if (column.Form == ColumnForm::optionalNumber) {
          EXPECT_EQ(stored.value_or(""), written);
        } else if (column.Form == ColumnForm::optionalText) {
          // The CSV form guards a text a spreadsheet would take for a
          // formula ("-03:00"); the catalogue keeps it as it is.
          std::string expected;
          if (stored) appendCsvField(expected, *stored, ";", false);
          EXPECT_EQ(expected, written);
        } else {
          EXPECT_EQ(stored, written);
        }
      }
    }
    EXPECT_EQ(sawCaptureDate, settings.WithCaptureDate) << "the fixture lost its capture date";
    const Rows exif = query(database,
                            "SELECT camera_make, camera_model, lens_model, orientation, latitude, longitude, altitude, "
                            "captured_offset FROM photos WHERE name = 'a.png'");
    if (settings.WithCaptureDate) {
      EXPECT_EQ(exif, (Rows{{"Canon", "Canon EOS R5", "RF24-105mm F4 L IS USM", "6", "-33.875", "-70.5", "-430.5",
                             "-03:00"}}));
    } else {
      EXPECT_EQ(exif, (Rows{{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt}}));
    }
  }
}

// Existing catalogues and the queries over them rely on the photos table's
// columns: new ones come after these, which keep their names, types and
// order.
TEST(PhotoColumns, CatalogueKeepsItsColumnsInTheirOrder) {
  TempDir dir;
  TempDir out;
  testing::writeFile(dir / "a.txt", "1");
  const TRunSettings settings = defaultSettingsFor(dir.path());
  {
    SqliteCatalogue catalogue(out / "k.sqlite", settings, "1");
    QuietReporter reporter;
    ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 0);
  }
  Rows columns = query(out / "k.sqlite", "SELECT name, type, \"notnull\", pk FROM pragma_table_info('photos')");
  const Rows earlier = {
      {"id", "INTEGER", "0", "1"},       {"series_id", "INTEGER", "1", "0"}, {"path", "TEXT", "1", "0"},
      {"name", "TEXT", "1", "0"},        {"extension", "TEXT", "0", "0"},    {"size", "INTEGER", "0", "0"},
      {"width", "INTEGER", "0", "0"},    {"height", "INTEGER", "0", "0"},    {"modified", "TEXT", "0", "0"},
      {"captured", "TEXT", "0", "0"},
  };
  ASSERT_GE(columns.size(), earlier.size());
  columns.resize(earlier.size());
  EXPECT_EQ(columns, earlier);
  EXPECT_EQ(query(out / "k.sqlite", "SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('photos')"),
            (Rows{{"series", "series_id", "id"}}));
}

}  // namespace
}  // namespace orvelta
