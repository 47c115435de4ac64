// The --sqlite database: the rows of the plain tables read back through the
// library, and an earlier database kept whole by every run that does not
// succeed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/messages.h"
#include "export/pictures/picture_probe.h"
#include "export/outputs/sqlite_catalogue.h"
#include "format_fixtures.h"
#include "picture_fixtures.h"
#include "catalogue_query.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

using testing::Rows;
using testing::Value;
using testing::query;

// Takes the captions without a trace and keeps the messages, so that a test can compare them after
// the run. It doesn't override stopRequested, so the runs that use it get the base class's answer.
class QuietReporter final : public RunReporter {
 public:
  void setStatusCaption(std::string_view, CaptionKind) override {}
  void showMessage(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;
};

// Splits at CR LF only, so a lone CR or LF inside a name would stay in its line. "\r\nx\r\n" gives
// two lines, "" and "x".
std::vector<std::string> splitLines(const std::string& table) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = table.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(table.substr(at, end - at));
  }
  // After the loop `at` stands behind the last CR LF. Any bytes left there are a line that was not
  // ended; an empty table passes with 0 and 0.
  EXPECT_EQ(at, table.size()) << "last line without CR LF";
  return lines;
}

// The tables hold "?" where a name has a line break, the database holds the real byte. Database
// texts go through here before they are compared with a table line; CR LF would become two
// question marks.
std::string unbroken(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = '?';
  }
  return text;
}

// "2005-06-19T14:03:22" as germanSettings() writes it.
std::string germanDate(const std::string& iso) {
  // The pieces are cut by position, so the text must have the full ISO form: day at 8, month at 5,
  // year at 0, time from 11. The example becomes "19.06.2005 14:03:22".
  std::string text = iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
  const std::string time = iso.substr(11);
  // Midnight is written as the date alone, without a time.
  return time == "00:00:00" ? text : text + " " + time;
}

// The two tables lie in the start folder and are therefore listed by the run that writes them.
// Their rows need their own treatment, as their time changes with each run.
bool isTableRow(const std::string& path) {
  return path.ends_with(kPhotoTableName) || path.ends_with(kSeriesTableName);
}

// A tree of the names that break imports: the separators, double quotes,
// line breaks, bytes that are not UTF-8, a name of 255 bytes; a picture
// with its size, one at midnight.
void makeHostileTree(const TempDir& dir) {
  const std::string bitmap = testing::makeBitmap(40, 3, 2);
  std::vector<std::string> names = {
      "semi;colon.bmp", "p§ragraph.txt", "comma,name",
      "fold;er/inner.bmp", "plain/deep/b.dat", "plain/z.txt",
  };
#ifndef _WIN32  // names Windows does not allow, and one past its path limit
  // 251 letters and the 4 bytes of ".BMP" make the 255 bytes.
  names.push_back(std::string(251, 'n') + ".BMP");
  for (const char* name : {"quo\"te \"twice\".txt", "cr\rname.txt", "lf\nname.TXT", "bad\xff\xfeutf8.dat",
                           "fold\"er\nzwei/x.txt"}) {
    names.emplace_back(name);
  }
#endif
  // Only the first name gets midnight. A step of 50602 seconds is 14:03:22, so the second file has
  // 2005-06-16 14:03:22 and the third 2005-06-17 04:06:44, all in UTC.
  long long stamp = 1118880000;  // 2005-06-16 00:00:00 UTC
  for (const std::string& name : names) {
    // A file that is no bitmap holds its own name as content, so its size is the length of that
    // name.
    writeFile(dir / name, name.ends_with(".bmp") || name.ends_with(".BMP") ? bitmap : name);
    testing::setModificationTime(dir / name, stamp);
    stamp += 50602;
  }
}

// One set of table options. The separator is a string and not a char because "§" takes more than
// one byte in UTF-8.
struct Options {
  const char* label;
  TPathMode mode;
  const char* separator;
  bool quote, extension, size, dimensions, date;
};

// Each path form comes up once. The separators ";", "§" and "," also occur in names of the hostile
// tree, and two of the sets don't quote, so a table line can't be split back into its columns
// without doubt.
const Options kOptionSets[] = {
    {"defaults", pmRelative, ";", false, true, true, true, true},
    {"absolute, quoted, §", pmAbsolute, "§", true, true, true, true, true},
    {"up, no extension, no size", pmRelativeUp, ",", false, false, false, true, true},
    {"upup, no dimensions, no date, quoted", pmRelativeUpUp, "\t", true, true, true, false, false},
};

// Options not named here keep the values of defaultSettingsFor, among them the paths of the two
// tables.
TRunSettings settingsFor(const std::string& start, const Options& o) {
  TRunSettings s = defaultSettingsFor(start);
  s.PathMode = o.mode;
  s.Separator = o.separator;
  s.QuotePaths = o.quote;
  s.WithExtension = o.extension;
  s.WithSize = o.size;
  s.WithDimensions = o.dimensions;
  s.WithDate = o.date;
  return s;
}

TEST(SqliteCatalogue, HoldsThePlainTablesRowsNamesByteForByte) {
  for (const Options& options : kOptionSets) {
    SCOPED_TRACE(options.label);
    TempDir dir;
    // The database gets a folder of its own. Inside `dir` it would lie in the tree that is being
    // listed and change the rows.
    TempDir out;
    makeHostileTree(dir);
    const TRunSettings settings = settingsFor(dir.path(), options);
    QuietReporter reporter;
    // The first run has no catalogue and its tables are read at once. The second run writes the
    // same tables again, so the lines compared below come from a run that knew nothing of the
    // database.
    ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter).State, 0);
    const std::vector<std::string> photoLines = splitLines(readFile(settings.PhotoTablePath));
    const std::vector<std::string> seriesLines = splitLines(readFile(settings.SeriesTablePath));

    const std::string database = out / "k.sqlite";
    TRunResult result;
    {
      // The inner block destroys the catalogue before the first query, so the queries see the file
      // as it is left for good. error() has to be read inside the block; `result` is declared
      // outside because it is needed later.
      SqliteCatalogue catalogue(database, settings, "9.9.9");
      result = runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue);
      ASSERT_EQ(result.State, 0) << catalogue.error();
    }
    const std::string q = options.quote ? "\"" : "";
    const std::string sep = options.separator;

    const Rows series = query(database, "SELECT name, folder FROM series ORDER BY id");
    // The ids follow the order of the table lines, so row i belongs to line i. The sizes must
    // agree first, or the loop could read past the end of the lines.
    ASSERT_EQ(series.size(), seriesLines.size());
    for (size_t i = 0; i < series.size(); ++i) {
      EXPECT_EQ(q + unbroken(*series[i][0]) + q, seriesLines[i]);
    }

    const Rows photos = query(database,
                              "SELECT p.path, s.name, p.extension, p.size, p.width, p.height, p.modified, "
                              "p.captured, p.name FROM photos p JOIN series s ON s.id = p.series_id "
                              "ORDER BY p.id");
    ASSERT_EQ(photos.size(), photoLines.size());
    bool sawLineBreak = false;
    // The table line is built again from the database columns and compared as a whole, since names
    // may contain the separator. Fields 0 and 1 are path and series, 2 to 6 the optional columns,
    // 7 the capture date, 8 the name.
    for (size_t i = 0; i < photos.size(); ++i) {
      const std::vector<Value>& p = photos[i];
      SCOPED_TRACE(photoLines[i]);
      sawLineBreak = sawLineBreak || p[0]->find('\n') != std::string::npos;
      std::string line = q + unbroken(*p[0]) + q + sep + q + unbroken(*p[1]) + q;
      // One entry for each of the fields 2 to 6. Width and height share one switch, so
      // `dimensions` stands here twice.
      const bool columns[] = {options.extension, options.size, options.dimensions, options.dimensions,
                              options.date};
      for (int c = 0; c < 5; ++c) {
        // A column that is switched off must be NULL, not an empty text or 0. With ASSERT the test
        // ends here, before the value is dereferenced.
        ASSERT_EQ(p[static_cast<size_t>(c) + 2].has_value(), columns[c]) << "column " << c;
        if (!columns[c]) continue;
        std::string text = *p[static_cast<size_t>(c) + 2];
        if (c == 4) {
          if (isTableRow(*p[0])) continue;  // the tables' own time is that of each run
          text = germanDate(text);
        }
        line += sep + unbroken(text);
      }
      std::string plain = photoLines[i];
      // The date is the last column and its text contains none of the separators used, so cutting
      // at the last separator removes just the date. The loop above left it out of `line` for the
      // same rows.
      if (options.date && isTableRow(*p[0])) plain = plain.substr(0, plain.rfind(sep));
      EXPECT_EQ(line, plain);
      EXPECT_FALSE(p[7].has_value()) << "a capture date without the option";
      EXPECT_TRUE(p[0]->ends_with(*p[8]));  // the name is the path's last part
    }
#ifndef _WIN32
    // Guards the comparison itself: if no path held an LF, unbroken() would have had nothing to
    // replace and the test would no longer show that the database keeps the raw bytes.
    EXPECT_TRUE(sawLineBreak) << "the fixture lost its line breaks";
#endif

    // SQLite works out started <= ended as 1 or 0, and as NULL if one of the two is missing, so
    // the expected "1" also needs both times to be set.
    const Rows runs = query(database,
                            "SELECT start_folder, path_form, quote, separator, with_dimensions, version, files, "
                            "bytes, exit_status, started <= ended FROM runs");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(*runs[0][0], settings.StartPath);
    EXPECT_EQ(*runs[0][2], options.quote ? "1" : "0");
    EXPECT_EQ(*runs[0][3], sep);
    EXPECT_EQ(*runs[0][4], options.dimensions ? "1" : "0");
    EXPECT_EQ(*runs[0][5], "9.9.9");
    EXPECT_EQ(*runs[0][6], std::to_string(result.FileCount));
    EXPECT_EQ(*runs[0][7], std::to_string(result.Total));
    EXPECT_EQ(*runs[0][8], "0");
    EXPECT_EQ(*runs[0][9], "1");
    EXPECT_TRUE(query(database, "PRAGMA foreign_key_check").empty());
    // The list must match exactly. The indexes SQLite makes by itself for UNIQUE or PRIMARY KEY
    // constraints would show up here too, so adding such a constraint can break this check.
    EXPECT_EQ(query(database, "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              (Rows{{"photos_extension"}, {"photos_series_id"}, {"series_folder"}}));
  }
}

// The runs row holds every setting the run was made with, each in its own
// column, and how it ended. The switches differ from row to row in their
// own pattern, so that no column can pass for another.
TEST(SqliteCatalogue, RunsRowRecordsEverySettingAndTheExit) {
  struct Case {
    TPathMode mode;
    const char* separator;
    bool quote, extension, size, dimensions, date, keepGoing, csv, captureDate;
    int threads;
    TPictureFormats formats;
    bool badPicture;
    // path_form .. capture_date, exit_status
    std::vector<Value> expected;
  };
  // NULL in `threads` stands for kReadAheadAuto. The second case sets 0 threads and expects "0",
  // so the automatic choice and a chosen 0 stay distinct.
  const Value null;
  const Case cases[] = {
      {pmRelative, ";", false, true, true, true, true, false, false, false, kReadAheadAuto, TPictureFormats::fmJpegBmp,
       false, {"relative", "0", ";", "1", "1", "1", "1", "0", "0", null, "jpeg-bmp", "0", "0"}},
      {pmAbsolute, "§", true, false, true, true, false, true, false, false, 0, TPictureFormats::fmAll, true,
       {"absolute", "1", "§", "0", "1", "1", "0", "1", "0", "0", "all", "0", "90"}},
      {pmRelativeUp, ",", true, true, false, false, true, false, true, true, 3, TPictureFormats::fmAll, false,
       {"up", "1", ",", "1", "0", "0", "1", "0", "1", "3", "all", "1", "0"}},
      // The bad picture is never read: no failure to record.
      {pmRelativeUpUp, "\t", false, true, true, false, false, true, true, false, 16, TPictureFormats::fmJpegBmp, true,
       {"upup", "0", "\t", "1", "1", "0", "0", "1", "1", "16", "jpeg-bmp", "0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.expected[0]);
    TempDir dir;
    TempDir out;
    writeFile(dir / "b.bmp", testing::makeBitmap(40, 7, 5));
    writeFile(dir / "c.txt", "text");
    // Both cases with the bad picture have keepGoing on. In the one that reads pictures the run
    // goes on and records 90; without keepGoing a picture that can't be read ends the run with a
    // PictureError.
    if (c.badPicture) writeFile(dir / "a.jpg", "kein JPEG");
    TRunSettings settings = defaultSettingsFor(dir.path());
    settings.PathMode = c.mode;
    settings.Separator = c.separator;
    settings.QuotePaths = c.quote;
    settings.WithExtension = c.extension;
    settings.WithSize = c.size;
    settings.WithDimensions = c.dimensions;
    settings.WithDate = c.date;
    settings.KeepGoing = c.keepGoing;
    settings.Csv = c.csv;
    settings.WithCaptureDate = c.captureDate;
    settings.ReadAheadThreads = c.threads;
    settings.Formats = c.formats;
    QuietReporter reporter;
    TRunResult result;
    {
      SqliteCatalogue catalogue(out / "k.sqlite", settings, "9.9.9");
      result = runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue);
      // State is 0 even for the case that records 90: the failed picture shows in the exit_status
      // column, not in State.
      ASSERT_EQ(result.State, 0) << catalogue.error();
    }
    // The expected row is put together in the order of the SELECT: the start folder, the 12
    // settings of the case, version, files and bytes, then the case's last value as exit status
    // and "1" for the times. That makes 18 values for 18 columns.
    std::vector<Value> expected = {settings.StartPath};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end() - 1);
    expected.insert(expected.end(), {"9.9.9", std::to_string(result.FileCount), std::to_string(result.Total),
                                     c.expected.back(), "1"});
    EXPECT_EQ(query(out / "k.sqlite",
                    "SELECT start_folder, path_form, quote, separator, with_extension, with_size, with_dimensions, "
                    "with_date, keep_going, csv, threads, formats, capture_date, version, files, bytes, "
                    "exit_status, started <= ended FROM runs"),
              (Rows{expected}));
  }
}

// The folders' own texts: relative to the start folder, without the final
// delimiter, whatever the path form.
// More rows than the walk hands over at once, many times over: every row
// goes in once, in the tables' order, whichever batches the writer takes
// together and however its buffers are used again.
TEST(SqliteCatalogue, RowsOfManyBatchesKeepTheTablesOrder) {
  TempDir dir;
  constexpr int kFolders = 40;
  constexpr int kFilesEach = 500;
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = dir / ("s" + std::to_string(f));
    std::filesystem::create_directory(folder);
    // Folder f gets 500 + f files, so the folders differ in length and their ends don't fall at
    // regular distances. All together that is 40 * 500 + 780 = 20780 files.
    for (int i = 0; i < kFilesEach + f; ++i) writeFile(folder + "/" + std::to_string(i) + ".jpg", "");
  }
  TRunSettings settings = defaultSettingsFor(dir.path());
  // Without the optional columns a table line is just path, separator and series. The query below
  // builds the same text with ';', so it relies on the default separator and on paths without
  // quotes.
  settings.WithExtension = settings.WithSize = settings.WithDimensions = settings.WithDate = false;
  QuietReporter reporter;
  TempDir out;
  const std::string database = out / "k.sqlite";
  {
    SqliteCatalogue catalogue(database, settings, "1");
    ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 0)
        << catalogue.error();
  }
  const std::vector<std::string> photoLines = splitLines(readFile(settings.PhotoTablePath));
  const std::vector<std::string> seriesLines = splitLines(readFile(settings.SeriesTablePath));
  const Rows photos = query(database,
                            "SELECT p.path || ';' || s.name FROM photos p JOIN series s ON s.id = p.series_id "
                            "ORDER BY p.id");
  // 20780 files and the two tables make 20782 lines. The check keeps the test from shrinking
  // unnoticed to a few batches.
  ASSERT_GT(photoLines.size(), 20000u);
  ASSERT_EQ(photos.size(), photoLines.size());
  // ASSERT stops at the first wrong row; one lost row would shift all later ones and print
  // thousands of failures.
  for (size_t i = 0; i < photos.size(); ++i) ASSERT_EQ(*photos[i][0], photoLines[i]) << "row " << i;
  EXPECT_EQ(query(database, "SELECT count(*) FROM series"), (Rows{{std::to_string(seriesLines.size())}}));
  // Counts the photos whose path doesn't begin with the folder of their series. The start folder's
  // own text is empty, which gives the pattern '%' and fits any path.
  EXPECT_EQ(query(database, "SELECT count(*) FROM photos p WHERE p.path NOT LIKE "
                            "(SELECT folder FROM series WHERE id = p.series_id) || '%'"),
            (Rows{{"0"}}));
}

TEST(SqliteCatalogue, SeriesFolderIsRelativeToTheStartFolder) {
  TempDir dir;
  TempDir out;
  writeFile(dir / "2005/rom/a.txt", "1");
  TRunSettings settings = defaultSettingsFor(dir.path());
  // With absolute paths `name` and `folder` must differ, so one can't be mistaken for the other:
  // `name` follows the path form, `folder` stays relative.
  settings.PathMode = pmAbsolute;
  QuietReporter reporter;
  {
    SqliteCatalogue catalogue(out / "k.sqlite", settings, "1");
    ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 0);
  }
  // The folder 2005 holds no file of its own and gets no row. The start folder has one because the
  // tables lie in it; its `folder` is the empty text, not NULL.
  EXPECT_EQ(query(out / "k.sqlite", "SELECT name, folder FROM series ORDER BY id"),
            (Rows{{testing::native(dir.path() + "/2005/rom"), testing::native("2005/rom")},
                  {dir.path(), ""}}));
}

// With --keep-going a picture that can't be read keeps its 0 and 0, as in
// the table, and the run's status says that one failed.
TEST(SqliteCatalogue, KeepGoingKeepsEveryRowAndRecordsTheStatus) {
  TempDir dir;
  TempDir out;
  writeFile(dir / "a.jpg", "kein JPEG");
  writeFile(dir / "b.bmp", testing::makeBitmap(40, 7, 5));
  TRunSettings settings = defaultSettingsFor(dir.path());
  settings.KeepGoing = true;
  QuietReporter reporter;
  {
    SqliteCatalogue catalogue(out / "k.sqlite", settings, "1");
    ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 0);
  }
  // The condition on the extension leaves out the rows of the two tables, which lie in the same
  // folder.
  EXPECT_EQ(query(out / "k.sqlite", "SELECT name, width, height FROM photos WHERE extension <> 'txt' ORDER BY id"),
            (Rows{{"a.jpg", "0", "0"}, {"b.bmp", "7", "5"}}));
  EXPECT_EQ(query(out / "k.sqlite", "SELECT exit_status FROM runs"), (Rows{{"90"}}));
}

// With the capture date on, `captured` holds the Exif date and `modified`
// the file's own, each its own text; without the option both stay apart too.
TEST(SqliteCatalogue, CaptureDateBesideTheFilesOwnDate) {
  TempDir dir;
  TempDir out;
  using namespace testing;
  // A PNG without image data: the size comes from the IHDR chunk and the capture date from the
  // eXIf chunk, so nothing else is needed.
  writeFile(dir / "a.png", pngSignature() + pngIhdr(3, 2) + pngChunk("eXIf", exifTiff("2019:12:31 23:59:58")) +
                               pngChunk("IEND", ""));
  // The file's own date is moved 400 days back, so that it is neither the time of the run nor the
  // Exif date. A writer that mixed up the two columns would then be noticed.
  std::filesystem::last_write_time(dir / "a.png",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  TRunSettings settings = defaultSettingsFor(dir.path());
  settings.Formats = TPictureFormats::fmAll;
  settings.WithCaptureDate = true;
  QuietReporter reporter;
  {
    SqliteCatalogue catalogue(out / "k.sqlite", settings, "1");
    ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 0);
  }
  const Rows rows = query(out / "k.sqlite", "SELECT width, height, captured, modified <> captured FROM photos "
                                            "WHERE name = 'a.png'");
  // The last "1" is the result of modified <> captured. With a NULL on either side it would be
  // NULL, so it also shows that both dates are there.
  EXPECT_EQ(rows, (Rows{{"3", "2", "2019-12-31T23:59:58", "1"}}));
  EXPECT_EQ(query(out / "k.sqlite", "SELECT formats, capture_date FROM runs"), (Rows{{"all", "1"}}));
}

// The files in `folder` other than `keep`: what a run left behind there.
std::vector<std::string> othersIn(const std::string& folder, const std::string& keep) {
  // Looks at `folder` alone, not below it, and counts folders and links as well. The iterator
  // gives the names in no fixed order, so callers compare with an empty list or a size.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != keep) names.push_back(name);
  }
  return names;
}

// An earlier database, made from a tree of one file.
std::string makeEarlierDatabase(const std::string& database) {
  // The tree goes when the function returns; `database` must therefore lie outside it, in a folder
  // of the caller's.
  TempDir dir;
  writeFile(dir / "alt.txt", "1");
  const TRunSettings settings = defaultSettingsFor(dir.path());
  QuietReporter reporter;
  SqliteCatalogue catalogue(database, settings, "1");
  EXPECT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 0);
  // The bytes are read while the catalogue still exists, so the database has to be complete at its
  // path when runExport returns, not only after the destructor.
  return readFile(database);
}

void expectEarlierDatabase(const std::string& database, const std::string& earlier) {
  // The bytes are compared before the library opens the file, so the query can't have an influence
  // on them. The row "alt.txt" then shows that it is the database of makeEarlierDatabase and still
  // readable.
  EXPECT_EQ(readFile(database), earlier);
  EXPECT_EQ(query(database, "SELECT name FROM photos WHERE name = 'alt.txt'"), (Rows{{"alt.txt"}}));
}

// Runs that do not succeed, each leaving the earlier database as it was and
// nothing beside it.
TEST(SqliteCatalogue, RunThatFailsLeavesTheEarlierDatabase) {
  // The two failures leave runExport in different ways: the picture error as an exception that
  // passes the catalogue, the missing start folder as State 1. Neither may replace the earlier
  // database.
  enum class Failure { pictureError, tablesCannotBeCreated };
  for (const Failure failure : {Failure::pictureError, Failure::tablesCannotBeCreated}) {
    // An enum class has no text form of its own, so the trace shows its number: 0 for the picture
    // error, 1 for the tables.
    SCOPED_TRACE(static_cast<int>(failure));
    TempDir out;
    const std::string database = out / "k.sqlite";
    const std::string earlier = makeEarlierDatabase(database);
    TempDir dir;
    writeFile(dir / "a.txt", "1");
    writeFile(dir / "b.jpg", "kein JPEG");
    TRunSettings settings = defaultSettingsFor(failure == Failure::pictureError ? dir.path() : dir / "fehlt");
    QuietReporter reporter;
    {
      SqliteCatalogue catalogue(database, settings, "1");
      if (failure == Failure::pictureError) {
        EXPECT_THROW(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue),
                     PictureError);
      } else {
        EXPECT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 1);
      }
    }
    expectEarlierDatabase(database, earlier);
    // Checked after the block has destroyed the catalogue, so a new file still being written must
    // be gone by then, together with any journal of the library.
    EXPECT_EQ(othersIn(out.path(), "k.sqlite"), std::vector<std::string>{});
  }
}

// A database that can't be written is a failure of its own: the tables are
// complete, the earlier database stays.
TEST(SqliteCatalogue, DatabaseThatCannotBeWrittenFailsWith103AndKeepsTheTables) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "x/b.txt", "22");
  const TRunSettings settings = defaultSettingsFor(dir.path());
  QuietReporter reporter;
  TempDir out;
  // The folder "fehlt" doesn't exist. The constructor doesn't throw but keeps the reason in
  // error(), and the catalogue can still be handed to runExport, which reports the failure as its
  // State.
  SqliteCatalogue catalogue(out / "fehlt/k.sqlite", settings, "1");
  EXPECT_FALSE(catalogue.error().empty());
  const TRunResult result = runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue);
  EXPECT_EQ(result.State, kRowSinkFailed);
  EXPECT_EQ(reporter.messages, std::vector<std::string>{runErrorText(kRowSinkFailed)});
  // The four lines are a.txt, x/b.txt and the two tables themselves.
  EXPECT_EQ(splitLines(readFile(settings.PhotoTablePath)).size(), 4u);
  EXPECT_EQ(readFile(settings.SeriesTablePath), testing::native("\r\nx\r\n"));
}

// Asks the run to stop from its `stopFrom`-th question on (counted from 0),
// and at question `lookAt` notes whether a finished new database lies
// beside the earlier one at `database`.
class StoppingReporter final : public RunReporter {
 public:
  StoppingReporter(int stopFrom, int lookAt, std::string database)
      : stopFrom_(stopFrom), lookAt_(lookAt), database_(std::move(database)) {}
  void setStatusCaption(std::string_view, CaptionKind kind) override {
    if (kind == CaptionKind::summary) ++summaries;
  }
  void showMessage(std::string_view text) override { messages.emplace_back(text); }
  bool stopRequested() override {
    // `asked` is the number of this question from 0, while `asks` ends as the count of all
    // questions. The test below uses that count to know where the last question lies.
    const int asked = asks++;
    if (asked == lookAt_) {
      const std::filesystem::path path(database_);
      for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        // rfind with position 0 tests only the beginning, so this passes names that start with
        // "k.sqlite.tmp-" when the database is k.sqlite.
        if (entry.path().filename().string().rfind(path.filename().string() + ".tmp-", 0) != 0) continue;
        // The file is opened as a database of its own while the run waits for the answer. A runs
        // row with `ended` set can be read only if the new database has been written to its end.
        sawFinishedFile = query(entry.path().string(), "SELECT ended IS NOT NULL FROM runs") == Rows{{"1"}};
      }
    }
    // Once it is yes the answer stays yes for all later questions. INT_MAX as stopFrom never stops
    // in practice, and -1 as lookAt never matches, as the count starts at 0.
    return asked >= stopFrom_;
  }

  int asks = 0;
  int summaries = 0;
  bool sawFinishedFile = false;
  std::vector<std::string> messages;

 private:
  int stopFrom_;
  int lookAt_;
  std::string database_;
};

// A stop at any question of a run with the database: before the rename the
// earlier database stays, nothing is left beside it and the run ends as
// stopped (with whole tables once the walk is over); the rename is the
// last step, and a stop after it comes after a complete run. The last
// question comes once the new file is complete and on the disk.
TEST(SqliteCatalogue, StopBeforeTheRenameKeepsTheEarlierDatabaseAndAfterItTheRunIsWhole) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "x/b.txt", "22");
  const TRunSettings settings = defaultSettingsFor(dir.path());
  TempDir out;
  const std::string database = out / "k.sqlite";
  int questions = 0;
  {
    // A run without a stop measures how many questions there are. The number holds for the later
    // runs because they list the same tree with the same settings.
    StoppingReporter never(INT_MAX, -1, database);
    SqliteCatalogue catalogue(database, settings, "1");
    ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), never, &catalogue).State, 0);
    questions = never.asks;
  }
  ASSERT_GE(questions, 3);  // an entry, and the database's two
  const size_t wholeTable = splitLines(readFile(settings.PhotoTablePath)).size();

  // With N questions, numbered 0 to N - 1, the values up to N - 3 stop during the walk, N - 2 and
  // N - 1 stop at the database's two questions, and N stops nothing, as that question is never
  // asked.
  for (int stopFrom = 0; stopFrom <= questions; ++stopFrom) {
    SCOPED_TRACE(stopFrom);
    // Made anew in each round, so that every stop meets an earlier database with known bytes.
    const std::string earlier = makeEarlierDatabase(database);
    StoppingReporter reporter(stopFrom, questions - 1, database);
    TRunResult result;
    {
      SqliteCatalogue catalogue(database, settings, "1");
      result = runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue);
    }
    // A stop is not a failure: State stays 0 and no message appears. Only `Stopped` and the
    // missing summary tell it from a complete run.
    EXPECT_EQ(result.State, 0);
    EXPECT_EQ(reporter.messages, std::vector<std::string>{});
    EXPECT_EQ(othersIn(out.path(), "k.sqlite"), std::vector<std::string>{});
    const bool databaseAsked = stopFrom >= questions - 2;
    if (stopFrom == questions) {
      EXPECT_FALSE(result.Stopped);
      EXPECT_EQ(reporter.summaries, 1);
      EXPECT_EQ(query(database, "SELECT name FROM photos WHERE name = 'b.txt'"), (Rows{{"b.txt"}}));
      EXPECT_TRUE(reporter.sawFinishedFile) << "the last question came before the new file was finished";
    } else {
      EXPECT_TRUE(result.Stopped);
      // SinkStopped tells where the stop fell: false during the walk, true at one of the
      // database's own questions, when the tables are already whole.
      EXPECT_EQ(result.SinkStopped, databaseAsked);
      EXPECT_EQ(reporter.summaries, 0);
      expectEarlierDatabase(database, earlier);
      if (databaseAsked) {
        EXPECT_EQ(splitLines(readFile(settings.PhotoTablePath)).size(), wholeTable);
      }
    }
  }
}

#ifndef _WIN32  // symbolic links and permission bits
// A link at the database's path stays a link: the database it leads to is
// replaced, keeping its permission bits, and the new file is written beside
// it, not beside the link.
TEST(SqliteCatalogue, LinkIsFollowedAndPermissionsAreKept) {
  TempDir out;
  testing::makeFolders(out / "ziel");
  const std::string database = out / "ziel/k.sqlite";
  const std::string earlier = makeEarlierDatabase(database);
  // 0640 differs from the 0644 a new file commonly gets, so a replacement that doesn't take over
  // the bits would show.
  ASSERT_EQ(chmod(database.c_str(), 0640), 0);
  ASSERT_EQ(symlink("ziel/k.sqlite", (out / "link").c_str()), 0);
  // Two links in a row: link2 leads to link, and link to ziel/k.sqlite. Following one step only
  // would end at another link, and a rename onto that would replace the link by a file.
  ASSERT_EQ(symlink("link", (out / "link2").c_str()), 0);
  TempDir dir;
  writeFile(dir / "neu.txt", "1");
  const TRunSettings settings = defaultSettingsFor(dir.path());
  QuietReporter reporter;
  {
    SqliteCatalogue catalogue(out / "link2", settings, "1");
    ASSERT_EQ(runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State, 0)
        << catalogue.error();
  }
  // read_symlink gives the text stored in the link without following it, so this fails if the link
  // was replaced by a file or rewritten with a resolved path.
  EXPECT_EQ(std::filesystem::read_symlink(out / "link2"), "link");
  EXPECT_EQ(std::filesystem::read_symlink(out / "link"), "ziel/k.sqlite");
  EXPECT_EQ(query(out / "link2", "SELECT name FROM photos WHERE name = 'neu.txt'"), (Rows{{"neu.txt"}}));
  struct stat st {};
  ASSERT_EQ(stat(database.c_str(), &st), 0);
  // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
  // and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(othersIn(out / "ziel", "k.sqlite"), std::vector<std::string>{});
  EXPECT_EQ(othersIn(out.path(), "ziel").size(), 2u);  // the two links
}

#endif

#ifndef _WIN32  // chattr and a small tmpfs
TEST(SqliteCatalogue, ReadOnlyTargetKeepsTheEarlierDatabase) {
  TempDir out;
  const std::string database = out / "k.sqlite";
  const std::string earlier = makeEarlierDatabase(database);
  // The immutable flag keeps even root from replacing the file by a rename. Setting it needs
  // privileges and a file system that knows it, so the test is skipped where chattr fails.
  if (std::system(("chattr +i '" + database + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is not supported here";
  }
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  const TRunSettings settings = defaultSettingsFor(dir.path());
  QuietReporter reporter;
  std::string error;
  int32_t state = 0;
  {
    SqliteCatalogue catalogue(database, settings, "1");
    state = runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue).State;
    error = catalogue.error();
  }
  // The flag must go before the checks and before TempDir removes the folder, because an immutable
  // file can't be deleted. For that reason no ASSERT, which would return early, stands between
  // setting and clearing it.
  std::system(("chattr -i '" + database + "'").c_str());
  EXPECT_EQ(state, kRowSinkFailed);
  // The system's own text for EPERM, here for the refused replacement of the database.
  EXPECT_EQ(error, "Operation not permitted");
  expectEarlierDatabase(database, earlier);
  EXPECT_EQ(othersIn(out.path(), "k.sqlite"), std::vector<std::string>{});
}

TEST(SqliteCatalogue, FullDiskKeepsTheEarlierDatabaseAndTheTables) {
  // Only the databases lie on the small disk. The listed tree and the tables are in a TempDir, so
  // they can be completed although the database fails.
  const testing::SmallDisk disk("", 192);
  if (disk.path().empty()) GTEST_SKIP() << disk.skipReason();
  const std::string database = disk.path() + "/k.sqlite";
  const std::string earlier = makeEarlierDatabase(database);
  TempDir dir;
  constexpr int kFiles = 2000;  // some 500 KB of database
  // Each name has 4 digits and 200 letters. The 2000 names alone come to 408000 bytes, while the
  // earlier database with its few rows has to fit.
  for (int i = 0; i < kFiles; ++i) writeFile(dir / (std::to_string(1000 + i) + std::string(200, 'x')), "");
  const TRunSettings settings = defaultSettingsFor(dir.path());
  QuietReporter reporter;
  std::string error;
  TRunResult result;
  {
    SqliteCatalogue catalogue(database, settings, "1");
    result = runExport(settings, systemPlatform(), testing::germanSettings(), reporter, &catalogue);
    error = catalogue.error();
  }
  EXPECT_EQ(result.State, kRowSinkFailed);
  // SQLite's own text for SQLITE_FULL.
  EXPECT_EQ(error, "database or disk is full");
  expectEarlierDatabase(database, earlier);
  EXPECT_EQ(othersIn(disk.path(), "k.sqlite"), std::vector<std::string>{});
  // 2000 files and the two tables: the walk went on to its end although the database had no more
  // room.
  EXPECT_EQ(splitLines(readFile(settings.PhotoTablePath)).size(), static_cast<size_t>(kFiles + 2));
}
#endif

}  // namespace
}  // namespace orvelta
