// Whole runs over small fixture trees, with their tables written out in full.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "export/export_run.h"
#include "export/messages.h"
#include "export/pictures/picture_probe.h"
#include "platform/table_file.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::germanSettings;
using testing::readFile;
using testing::writeFile;

struct Caption {
  std::string text;
  CaptionKind kind;
};

class RecordingReporter final : public RunReporter {
 public:
  void setStatusCaption(std::string_view text, CaptionKind kind) override {
    captions.push_back({std::string(text), kind});
  }
  void showMessage(std::string_view text) override { messages.emplace_back(text); }
  void pictureFailed(std::string_view path, std::string_view message) override {
    pictureErrors.push_back(std::string(path) + ": " + std::string(message));
  }
  void tableFailed(std::string_view path, std::string_view reason) override {
    tableFailures.push_back({std::string(path), std::string(reason)});
  }
  // Asks the walk to stop once `stopAfter` files have their caption.
  bool stopRequested() override {
    ++stopQuestions;
    return stopAfter >= 0 && static_cast<int64_t>(captions.size()) >= stopAfter;
  }

  std::string lastCaption() const { return captions.empty() ? "" : captions.back().text; }

  std::vector<Caption> captions;
  std::vector<std::string> messages;
  std::vector<std::string> pictureErrors;  // "path: message"
  std::vector<std::pair<std::string, std::string>> tableFailures;  // path, reason
  int64_t stopAfter = -1;
  int64_t stopQuestions = 0;
};

// The rows of a table; "/" in their paths stands for the system's delimiter.
std::string lines(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += testing::native(row) + "\r\n";
  return out;
}

TRunSettings settingsFor(const TempDir& dir) { return defaultSettingsFor(dir.path()); }

struct RunOutcome {
  TRunResult result;
  RecordingReporter reporter;
  std::string photos;
  std::string series;
};

RunOutcome run(const TRunSettings& settings, ExportPlatform& platform = systemPlatform()) {
  RunOutcome outcome;
  outcome.result = runExport(settings, platform, germanSettings(), outcome.reporter);
  outcome.photos = readFile(settings.PhotoTablePath);
  outcome.series = readFile(settings.SeriesTablePath);
  return outcome;
}

// start/a.txt, start/B/{c.txt, D/e.txt, f.txt}, start/empty/, start/z.txt:
// B's files come in two stretches around D, and the tables list themselves.
void makeStretchTree(const TempDir& dir) {
  writeFile(dir / "a.txt", "hello");
  writeFile(dir / "B/c.txt", "cc");
  writeFile(dir / "B/D/e.txt", "e");
  writeFile(dir / "B/f.txt", "ffff");
  testing::makeFolders(dir / "empty");
  writeFile(dir / "z.txt", "");
}

TEST(ExportRun, WritesRowsInWalkOrderWithSeriesRowPerFolderChange) {
  TempDir dir;
  makeStretchTree(dir);
  TRunSettings settings = settingsFor(dir);
  settings.WithDate = false;

  const RunOutcome out = run(settings);

  EXPECT_EQ(out.result.State, 0);
  EXPECT_EQ(out.photos, lines({
                            "a.txt;;txt;5;0;0",
                            "B/c.txt;B;txt;2;0;0",
                            "B/D/e.txt;B/D;txt;1;0;0",
                            "B/f.txt;B;txt;4;0;0",
                            "Fotos_Vemlo.txt;;txt;0;0;0",
                            "Serien_Vemlo.txt;;txt;0;0;0",
                            "z.txt;;txt;0;0;0",
                        }));
  EXPECT_EQ(out.series, lines({"", "B", "B/D", "B", ""}));
  EXPECT_EQ(out.result.FileCount, 7);
  EXPECT_EQ(out.reporter.lastCaption(), "7 Dateien belegen 12 Byte");
  EXPECT_EQ(out.reporter.captions.back().kind, CaptionKind::summary);
  EXPECT_TRUE(out.reporter.messages.empty());
}

TEST(ExportRun, PathFormsAndQuotesShapeEveryPathAndSeriesName) {
  TempDir dir;
  writeFile(dir / "2005/rom/a.jpg", "");
  const std::string start = dir / "";
  const struct {
    TPathMode mode;
    bool quote;
    std::string photoRow;
    std::string seriesRow;
  } cases[] = {
      {pmAbsolute, false, start + "2005/rom/a.jpg;" + start + "2005/rom", start + "2005/rom"},
      {pmRelative, false, "2005/rom/a.jpg;2005/rom", "2005/rom"},
      {pmRelativeUp, false, "../2005/rom/a.jpg;../2005/rom", "../2005/rom"},
      {pmRelativeUpUp, true, "\"../../2005/rom/a.jpg\";\"../../2005/rom\"", "\"../../2005/rom\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.photoRow);
    TRunSettings settings = settingsFor(dir);
    settings.PathMode = c.mode;
    settings.QuotePaths = c.quote;
    settings.WithExtension = settings.WithSize = settings.WithDimensions = settings.WithDate = false;
    const RunOutcome out = run(settings);
    ASSERT_EQ(out.result.State, 0);
    // The photo row of a.jpg comes first; the tables follow in the start folder.
    EXPECT_EQ(out.photos.substr(0, out.photos.find("\r\n")), testing::native(c.photoRow));
    EXPECT_EQ(out.series.substr(0, out.series.find("\r\n")), testing::native(c.seriesRow));
  }
}

TEST(ExportRun, QuotedFileInStartFolderHasEmptyQuotedSeries) {
  TempDir dir;
  writeFile(dir / "a.jpg", "");
  TRunSettings settings = settingsFor(dir);
  settings.WithExtension = settings.WithSize = settings.WithDimensions = settings.WithDate = false;
  settings.QuotePaths = true;
  RunOutcome out = run(settings);
  EXPECT_EQ(out.photos, lines({"\"a.jpg\";\"\"", "\"Fotos_Vemlo.txt\";\"\"", "\"Serien_Vemlo.txt\";\"\""}));
  EXPECT_EQ(out.series, lines({"\"\""}));

  settings.QuotePaths = false;
  out = run(settings);
  EXPECT_EQ(out.photos, lines({"a.jpg;", "Fotos_Vemlo.txt;", "Serien_Vemlo.txt;"}));
  EXPECT_EQ(out.series, lines({""}));
}

TEST(ExportRun, DateColumnAndSeparatorAreWrittenUnescaped) {
  TempDir dir;
#ifndef _WIN32
  const std::string name = "a;b\"c.txt";
#else
  const std::string name = "a;b'c.txt";  // Windows names hold no quote marks
#endif
  writeFile(dir / name, "xyz");
  testing::setModificationTime(dir / name, 1119189802);  // 2005-06-19 14:03:22 UTC
  writeFile(dir / "mitternacht.txt", "");
  testing::setModificationTime(dir / "mitternacht.txt", 1119139200);  // 2005-06-19 00:00:00 UTC
  TRunSettings settings = settingsFor(dir);
  settings.Separator = ',';
  const RunOutcome out = run(settings);
  const std::string photos = out.photos;
  EXPECT_EQ(photos.substr(0, photos.find("\r\n")), name + ",,txt,3,0,0,19.06.2005 14:03:22");
  EXPECT_NE(photos.find("\r\nmitternacht.txt,,txt,0,0,0,19.06.2005\r\n"), std::string::npos);
}

TEST(ExportRun, EmptyStartFolderGivesEmptyTablesButTheirOwnRows) {
  TempDir dir;
  TRunSettings settings = settingsFor(dir);
  settings.WithDate = false;
  const RunOutcome out = run(settings);
  EXPECT_EQ(out.result.State, 0);
  EXPECT_EQ(out.photos, lines({"Fotos_Vemlo.txt;;txt;0;0;0", "Serien_Vemlo.txt;;txt;0;0;0"}));
  EXPECT_EQ(out.reporter.lastCaption(), "2 Dateien belegen 0 Byte");
}

TEST(ExportRun, EachRunEmptiesTheTablesOfTheLastOne) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  TRunSettings settings = settingsFor(dir);
  settings.WithDate = false;
  run(settings);
  const RunOutcome second = run(settings);
  // The second run lists the tables with the sizes they had when listed: emptied.
  EXPECT_EQ(second.photos, lines({"a.txt;;txt;1;0;0", "Fotos_Vemlo.txt;;txt;0;0;0", "Serien_Vemlo.txt;;txt;0;0;0"}));
}

TEST(ExportRun, MissingStartFolderReportsCodeOneAndWalksNothing) {
  TempDir dir;
  const TRunSettings settings = defaultSettingsFor(dir / "fehlt");
  const RunOutcome out = run(settings);
  EXPECT_EQ(out.result.State, 1);
  EXPECT_EQ(out.result.FileCount, 0);
  ASSERT_EQ(out.reporter.messages.size(), 1u);
  EXPECT_EQ(out.reporter.messages[0], "Ein Fehler (1) ist aufgetreten !\r\nFehler beim Anlegen der Fotodatei !");
  EXPECT_TRUE(out.reporter.captions.empty());
  EXPECT_FALSE(testing::fileExists(settings.SeriesTablePath));
}

TEST(ExportRun, PhotoTableThatCannotBeCreatedLeavesSeriesTableUntouched) {
  TempDir dir;
  testing::makeFolders(dir / "Fotos_Vemlo.txt");  // a folder where the table should be
  writeFile(dir / "Serien_Vemlo.txt", "alt\r\n");
  const RunOutcome out = run(settingsFor(dir));
  EXPECT_EQ(out.result.State, 1);
  EXPECT_EQ(out.series, "alt\r\n");
}

#ifndef _WIN32  // chattr; export_run_win32_test.cpp holds the table with another handle
TEST(ExportRun, ImmutableSeriesTableEmptiesPhotoTableThenReportsCodeTwo) {
  TempDir dir;
  writeFile(dir / "Fotos_Vemlo.txt", "alte Zeilen\r\n");
  writeFile(dir / "Serien_Vemlo.txt", "alt\r\n");
  if (std::system(("chattr +i '" + (dir / "Serien_Vemlo.txt") + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is not supported here";
  }
  const RunOutcome out = run(settingsFor(dir));
  std::system(("chattr -i '" + (dir / "Serien_Vemlo.txt") + "'").c_str());
  EXPECT_EQ(out.result.State, 2);
  EXPECT_EQ(out.photos, "");
  EXPECT_EQ(out.series, "alt\r\n");
  ASSERT_EQ(out.reporter.messages.size(), 1u);
  EXPECT_EQ(out.reporter.messages[0], "Ein Fehler (2) ist aufgetreten !\r\nFehler beim Anlegen der Seriendatei !");
}
#endif  // _WIN32

#ifndef _WIN32  // wine makes no links
TEST(ExportRun, SymbolicLinkAtTableNameIsRefusedNotFollowed) {
  TempDir dir;
  writeFile(dir / "wichtig.txt", "bleibt");
  ASSERT_EQ(symlink("wichtig.txt", (dir / "Fotos_Vemlo.txt").c_str()), 0);
  const RunOutcome out = run(settingsFor(dir));
  EXPECT_EQ(out.result.State, 1);
  EXPECT_EQ(readFile(dir / "wichtig.txt"), "bleibt");
}
#endif  // _WIN32

TEST(ExportRun, SecondRunWhileTablesAreHeldGetsCreationError) {
  TempDir dir;
  const TRunSettings settings = settingsFor(dir);
  std::unique_ptr<TableFile> held = makeTableFile();
  held->openAppend(settings.PhotoTablePath);  // not there yet: fails
  held->takeIoResult();
  held->create(settings.PhotoTablePath);
  held->writeLine("von Lauf eins");
  ASSERT_EQ(held->takeIoResult(), 0);
  const RunOutcome out = run(settings);
  EXPECT_EQ(out.result.State, 1);
  held->close();
  EXPECT_EQ(held->takeIoResult(), 0);
  EXPECT_EQ(readFile(settings.PhotoTablePath), "von Lauf eins\r\n");
}

// A small tmpfs that fills during the walk: the run reports the write error,
// but counts every file and still shows the summary.
TEST(ExportRun, FullDiskDuringWalkReportsWriteErrorAndCountsWholeTree) {
  const testing::SmallDisk disk("T:", 64);
  if (disk.path().empty()) GTEST_SKIP() << disk.skipReason();
  const std::string& mountPoint = disk.path();
  const std::string longName(200, 'x');
  constexpr int kFiles = 1000;  // about 200 KB of rows, far more than fits
  for (int i = 0; i < kFiles; ++i) writeFile(mountPoint + "/" + std::to_string(1000 + i) + longName, "");
  TRunSettings settings = defaultSettingsFor(mountPoint);
  const RunOutcome out = run(settings);

  EXPECT_TRUE(out.result.State == 101 || out.result.State == 102) << out.result.State;
  EXPECT_EQ(out.result.FileCount, kFiles + 2);
  EXPECT_EQ(out.reporter.lastCaption().rfind(std::to_string(kFiles + 2) + " Dateien belegen ", 0), 0u);
  ASSERT_EQ(out.reporter.messages.size(), 1u);
  EXPECT_EQ(out.reporter.messages[0], runErrorText(out.result.State));
  // After the failure every file shows the write-error caption.
  EXPECT_EQ(out.reporter.captions[out.reporter.captions.size() - 2].text,
            testing::native("Schreibfehler !! (.../Serien_Vemlo.txt)"));
}

// Table files whose failures no real file system gives on demand.
class FakeTable final : public TableFile {
 public:
  struct Plan {
    bool failAppend = false;
    bool failClose = false;
    int failWriteNumber = 0;  // 1-based line number whose write fails
    bool failFlush = false;   // writing out the buffered lines fails
  };
  FakeTable(Plan plan, std::vector<std::string>& log, std::string name)
      : plan_(plan), log_(log), name_(std::move(name)) {}
  void create(const std::string&) override { open_ = true; }
  void openAppend(const std::string&) override {
    if (plan_.failAppend) result_ = 5; else open_ = true;
  }
  void writeLine(std::string_view text) override {
    ++writes_;
    if (!open_ || writes_ == plan_.failWriteNumber) { result_ = 28; return; }
    log_.push_back(name_ + ":" + std::string(text));
  }
  void flush() override {
    log_.push_back(name_ + " flushed");
    if (!open_ || plan_.failFlush) result_ = 28;
  }
  void close() override {
    const bool finalClose = closes_++ > 0;  // the first close ends the creation step
    if (finalClose) log_.push_back(name_ + " closed");
    if (!open_) { result_ = 6; return; }
    open_ = false;
    if (plan_.failClose && finalClose) result_ = 5;
  }
  int takeIoResult() override { const int r = result_; result_ = 0; return r; }

 private:
  Plan plan_;
  std::vector<std::string>& log_;
  std::string name_;
  bool open_ = false;
  int closes_ = 0;
  int writes_ = 0;
  int result_ = 0;
};

class FakeTablePlatform final : public ExportPlatform {
 public:
  FakeTablePlatform(FakeTable::Plan photo, FakeTable::Plan series) : photo_(photo), series_(series) {}
  std::unique_ptr<DirListing> openListing(const std::string& path) override { return openDirListing(path); }
  std::unique_ptr<TableFile> newTableFile() override {
    const bool first = made_++ == 0;
    return std::make_unique<FakeTable>(first ? photo_ : series_, log, first ? "foto" : "serie");
  }
  std::vector<std::string> log;

 private:
  FakeTable::Plan photo_, series_;
  int made_ = 0;
};

TEST(ExportRun, FailuresOfFakeTablesGiveTheirCodes) {
  TempDir dir;
  for (int i = 0; i < 10; ++i) writeFile(dir / ("f" + std::to_string(i) + ".txt"), "12345");
  testing::makeFolders(dir / "sub");
  writeFile(dir / "sub/g.txt", "1");
  TRunSettings settings = settingsFor(dir);
  settings.WithExtension = settings.WithSize = settings.WithDimensions = settings.WithDate = false;
  const struct {
    const char* what;
    FakeTable::Plan photo, series;
    int state;
    int photoRowsWritten;
  } cases[] = {
      {"append of the photo table fails", {true, false, 0}, {}, 3, 0},
      {"append of the series table fails", {}, {true, false, 0}, 3, 0},
      {"closing fails", {false, true, 0}, {}, 4, 11},
      {"second photo row fails", {false, false, 2}, {}, 102, 1},
      {"second series row fails", {}, {false, false, 2}, 101, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTablePlatform platform(c.photo, c.series);
    RecordingReporter reporter;
    const TRunResult result = runExport(settings, platform, germanSettings(), reporter);
    EXPECT_EQ(result.State, c.state);
    int photoRows = 0;
    for (const std::string& entry : platform.log) photoRows += entry.rfind("foto:", 0) == 0;
    EXPECT_EQ(photoRows, c.photoRowsWritten);
    // Both tables are closed whatever happened, the series table first.
    EXPECT_EQ(std::vector<std::string>(platform.log.end() - 2, platform.log.end()),
              (std::vector<std::string>{"serie closed", "foto closed"}));
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0], runErrorText(c.state));
    if (c.state >= 101) {
      EXPECT_EQ(result.FileCount, 11);
      EXPECT_EQ(reporter.lastCaption(), "11 Dateien belegen 51 Byte");
    }
  }
}

TEST(ExportRun, SeriesAndPhotoFailureOnSameFileReports102) {
  TempDir dir;
  writeFile(dir / "a.txt", "");
  writeFile(dir / "b/c.txt", "");
  TRunSettings settings = settingsFor(dir);
  FakeTablePlatform platform({false, false, 2}, {false, false, 2});
  RecordingReporter reporter;
  EXPECT_EQ(runExport(settings, platform, germanSettings(), reporter).State, 102);
}

// Rows wait in the tables' buffers until the walk ends: a failure to write
// them out then is a write error of its table, under the row writer's rules.
TEST(ExportRun, BufferedRowsThatCannotBeWrittenOutAreWriteErrorsOfTheirTable) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "b/c.txt", "22");
  TRunSettings settings = settingsFor(dir);
  settings.WithDate = false;
  const struct {
    const char* what;
    FakeTable::Plan photo, series;
    int state;
  } cases[] = {
      {"photo table", {false, false, 0, true}, {}, 102},
      {"series table", {}, {false, false, 0, true}, 101},
      {"both tables", {false, false, 0, true}, {false, false, 0, true}, 102},
      {"after a series row failed", {false, false, 0, true}, {false, false, 2, false}, 101},
      {"after a photo row failed", {false, false, 2, false}, {false, false, 0, true}, 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTablePlatform platform(c.photo, c.series);
    RecordingReporter reporter;
    const TRunResult result = runExport(settings, platform, germanSettings(), reporter);
    EXPECT_EQ(result.State, c.state);
    EXPECT_EQ(reporter.lastCaption(), "2 Dateien belegen 3 Byte");  // fake tables are not listed
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0], runErrorText(c.state));
    EXPECT_EQ(platform.log.back(), "foto closed");
  }
}

// Whatever becomes of the summary's output (a closed pipe may end the
// process), the tables are complete and closed before it is reported.
TEST(ExportRun, SummaryIsReportedOnceBothTablesAreWrittenOutAndClosed) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  TRunSettings settings = settingsFor(dir);
  settings.WithDate = false;
  FakeTablePlatform platform({}, {});
  class LoggingReporter final : public RunReporter {
   public:
    explicit LoggingReporter(std::vector<std::string>& log) : log_(log) {}
    void setStatusCaption(std::string_view text, CaptionKind kind) override {
      if (kind == CaptionKind::summary) log_.push_back("summary " + std::string(text));
    }
    void showMessage(std::string_view) override {}

   private:
    std::vector<std::string>& log_;
  } reporter(platform.log);
  ASSERT_EQ(runExport(settings, platform, germanSettings(), reporter).State, 0);
  const std::vector<std::string> tail(platform.log.end() - 5, platform.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"foto flushed", "serie flushed", "serie closed", "foto closed",
                                            "summary 1 Dateien belegen 1 Byte"}));
}

// The same on a real disk: a small run's rows all sit in the buffers until
// the walk ends, and a disk left with room for one table's rows and not the
// other's gives that table's write error, never a closing error.
TEST(ExportRun, FullDiskWhenTheTablesAreWrittenOutNamesTheTableThatDidNotFit) {
  // 16 pages of 4 KiB; folders take none, each table's rows need one.
  const testing::SmallDisk disk("U:", 64);
  if (disk.path().empty()) GTEST_SKIP() << disk.skipReason();
  const std::string& mountPoint = disk.path();
  constexpr int kFolders = 12;
  for (int i = 0; i < kFolders; ++i) {
    writeFile(mountPoint + "/ordner_mit_langem_namen_" + std::to_string(10 + i) + "/bild.txt", "");
  }
  const struct {
    int freePages;
    int state;
  } cases[] = {{0, 102}, {1, 101}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freePages);
    std::remove((mountPoint + "/Fotos_Vemlo.txt").c_str());
    std::remove((mountPoint + "/Serien_Vemlo.txt").c_str());
    writeFile(mountPoint + "/fueller", std::string(static_cast<size_t>(16 - c.freePages) * 4096, 'f'));
    TRunSettings settings = defaultSettingsFor(mountPoint);
    settings.WithDate = false;
    const RunOutcome out = run(settings);
    EXPECT_EQ(out.result.State, c.state);
    EXPECT_EQ(out.reporter.lastCaption(), std::to_string(kFolders + 3) + " Dateien belegen " +
                                              std::to_string((16 - c.freePages) * 4096) + " Byte");
    // The photo table is complete whenever its rows fitted.
    if (c.state != 102) {
      EXPECT_EQ(std::count(out.photos.begin(), out.photos.end(), '\n'), kFolders + 3);
      EXPECT_EQ(out.series.empty(), c.state == 101);
    }
    EXPECT_EQ(out.reporter.messages.size(), c.state == 0 ? 0u : 1u);
  }
}

// Two runs into the same folder that start together: one writes the tables,
// the other can't create them. Neither may lose the lock between creating
// and reopening its tables, which gave the second one "cannot open" (3).
TEST(ExportRun, TwoRunsStartedTogetherOneWritesTheOtherCannotCreate) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  TRunSettings settings = settingsFor(dir);
  settings.WithDate = false;
  settings.ReadAheadThreads = 0;
  const std::string photos = lines({"a.txt;;txt;1;0;0", "Fotos_Vemlo.txt;;txt;0;0;0", "Serien_Vemlo.txt;;txt;0;0;0"});
  for (int pair = 0; pair < 200; ++pair) {
    // Both threads spin until both are there: std::latch waits as
    // std::atomic does, which can lose its wake-up with GCC 12 on Windows.
    std::atomic<int> arrived{0};
    int states[2] = {-1, -1};
    auto oneRun = [&](int i) {
      RecordingReporter reporter;
      arrived.fetch_add(1);
      while (arrived.load() < 2) std::this_thread::yield();
      states[i] = runExport(settings, systemPlatform(), germanSettings(), reporter).State;
    };
    std::thread first(oneRun, 0);
    std::thread second(oneRun, 1);
    first.join();
    second.join();
    ASSERT_EQ(std::min(states[0], states[1]), 0) << "pair " << pair;
    ASSERT_TRUE(std::max(states[0], states[1]) <= 2) << "pair " << pair << ": " << std::max(states[0], states[1]);
    ASSERT_EQ(readFile(settings.PhotoTablePath), photos) << "pair " << pair;
  }
}

// Real table files that call `beforeStep` before each create, openAppend
// and close, naming the step.
class SteppedTable final : public TableFile {
 public:
  SteppedTable(std::string name, std::function<void(const std::string&)>& beforeStep)
      : name_(std::move(name)), beforeStep_(beforeStep) {}
  void create(const std::string& path) override {
    beforeStep_("create " + name_);
    table_->create(path);
  }
  void openAppend(const std::string& path) override {
    beforeStep_("openAppend " + name_);
    table_->openAppend(path);
  }
  void writeLine(std::string_view text) override { table_->writeLine(text); }
  void flush() override { table_->flush(); }
  void close() override {
    beforeStep_("close " + name_);
    table_->close();
  }
  int takeIoResult() override { return table_->takeIoResult(); }
  std::string failureReason() const override { return table_->failureReason(); }

 private:
  std::unique_ptr<TableFile> table_ = makeTableFile();
  std::string name_;
  std::function<void(const std::string&)>& beforeStep_;
};

class SteppedPlatform final : public ExportPlatform {
 public:
  std::unique_ptr<DirListing> openListing(const std::string& path) override { return openDirListing(path); }
  std::unique_ptr<TableFile> newTableFile() override {
    return std::make_unique<SteppedTable>(made_++ == 0 ? "foto" : "serie", beforeStep);
  }
  std::function<void(const std::string&)> beforeStep;

 private:
  int made_ = 0;
};

// A second run into the same folder, started at any step of the first one
// after it has begun to create its tables, can't create the photo table and
// so empties neither: the first run's tables come out whole. (Released the
// wrong way round, the photo table fell free while the series table was
// still held, and the second run emptied it before it failed.)
TEST(ExportRun, SecondRunStartedAtAnyTableStepOfTheFirstEmptiesNothing) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "b/c.txt", "22");
  TRunSettings settings = settingsFor(dir);
  settings.WithDate = false;
  const RunOutcome alone = run(settings);
  ASSERT_EQ(alone.result.State, 0);

  SteppedPlatform platform;
  std::vector<std::string> steps;
  platform.beforeStep = [&](const std::string& step) {
    steps.push_back(step);
    if (steps.size() == 1) return;  // nothing held yet: a run now would just come first
    RecordingReporter reporter;
    const int state = runExport(settings, systemPlatform(), germanSettings(), reporter).State;
    EXPECT_EQ(state, 1) << "second run started before " << step;
  };
  const RunOutcome first = run(settings, platform);
  EXPECT_EQ(first.result.State, 0);
  EXPECT_EQ(first.photos, alone.photos);
  EXPECT_EQ(first.series, alone.series);
  EXPECT_GE(steps.size(), 8u);  // each table created, closed, reopened and closed
}

// Keeping going, a picture that can't be read is reported with its path
// and gets its row with 0 and 0; else the first one is reported and ends
// the run.
TEST(ExportRun, KeepGoingGivesUnreadablePicturesZeroAndReportsEachOne) {
  TempDir dir;
  writeFile(dir / "0.txt", "1");
  writeFile(dir / "a.jpg", "\x89PNG\r\n\x1a\n");
  writeFile(dir / "b/c.bmp", "BMxx");
  TRunSettings settings = settingsFor(dir);
  settings.WithDate = false;
  settings.KeepGoing = true;
  const RunOutcome out = run(settings);
  EXPECT_EQ(out.result.State, 0);
  EXPECT_EQ(out.photos, lines({"0.txt;;txt;1;0;0", "a.jpg;;jpg;8;0;0", "b/c.bmp;b;bmp;4;0;0",
                               "Fotos_Vemlo.txt;;txt;0;0;0", "Serien_Vemlo.txt;;txt;0;0;0"}));
  EXPECT_EQ(out.reporter.pictureErrors,
            (std::vector<std::string>{dir / "a.jpg: JPEG error #52", dir / "b/c.bmp: Stream read error"}));
  EXPECT_EQ(out.reporter.lastCaption(), "5 Dateien belegen 13 Byte");

  settings.KeepGoing = false;
  RecordingReporter reporter;
  EXPECT_THROW(runExport(settings, systemPlatform(), germanSettings(), reporter), PictureError);
  EXPECT_EQ(reporter.pictureErrors, (std::vector<std::string>{dir / "a.jpg: JPEG error #52"}));
  EXPECT_EQ(readFile(settings.PhotoTablePath), lines({"0.txt;;txt;1;0;0"}));
}

TEST(RunStateMessages, EveryCodeHasItsText) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {1, "Fehler beim Anlegen der Fotodatei"},   {2, "Fehler beim Anlegen der Seriendatei"},
      {3, "Fehler beim Datei Öffnen"},            {4, "Fehler beim Dateischließen"},
      {101, "Fehler beim Schreiben der Seriendatei"}, {102, "Fehler beim Schreiben der Fotodatei"},
      {7, "Unbekannter Fehler"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runErrorText(c.code),
              "Ein Fehler (" + std::to_string(c.code) + ") ist aufgetreten !\r\n" + c.text + " !");
  }
}

TEST(ErrorBoxText, AppendsPeriodOnlyAfterCharactersAbovePeriod) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"JPEG error #52", "JPEG error #52."},
      {"Stream read error", "Stream read error."},
      {"Achtung!", "Achtung!"},
      {"Ende.", "Ende."},
      {"(x)", "(x)"},
      {"blank ", "blank "},
      {"", ""},
      {"Größe ä", "Größe ä."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorBoxText(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace orvelta

namespace orvelta {
namespace {

// A walk stopped by its reporter ends on a whole row: exactly the files
// walked so far have their rows, each after its series row, and both tables
// are written out and closed, with no summary. The read-ahead threads, busy
// ahead of the walk, wind down with it.
TEST(ExportRun, StopRequestedAfterNFilesLeavesExactlyNRowsWithTheirSeries) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  for (const char* name : {"A/1.txt", "A/2.txt", "A/B/3.txt", "A/B/4.txt", "A/5.txt", "C/6.txt", "C/7.txt"}) {
    writeFile(dir / name, "22");
  }
  for (const int threads : {0, 2}) {
    for (const int64_t stopAfter : {0, 1, 3, 5, 7}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", stop after " + std::to_string(stopAfter));
      TRunSettings settings = settingsFor(dir);
      settings.ReadAheadThreads = threads;
      settings.WithDate = false;
      FakeTablePlatform platform({}, {});
      RecordingReporter reporter;
      reporter.stopAfter = stopAfter;
      const TRunResult result = runExport(settings, platform, germanSettings(), reporter);

      EXPECT_TRUE(result.Stopped);
      EXPECT_EQ(result.State, 0);
      EXPECT_EQ(result.FileCount, stopAfter);
      EXPECT_TRUE(reporter.messages.empty());
      for (const Caption& caption : reporter.captions) EXPECT_NE(caption.kind, CaptionKind::summary);
      int64_t photoRows = 0;
      std::string lastSeries = "(none)";
      for (const std::string& entry : platform.log) {
        if (entry.rfind("serie:", 0) == 0) lastSeries = entry.substr(6);
        if (entry.rfind("foto:", 0) != 0) continue;
        ++photoRows;
        const size_t first = entry.find(';');
        EXPECT_EQ(entry.substr(first + 1, entry.find(';', first + 1) - first - 1), lastSeries) << entry;
      }
      EXPECT_EQ(photoRows, stopAfter);
      const std::vector<std::string> end(platform.log.end() - 4, platform.log.end());
      EXPECT_EQ(end, (std::vector<std::string>{"foto flushed", "serie flushed", "serie closed", "foto closed"}));
    }
  }
}

TEST(ExportRun, WalkThatIsNeverStoppedAsksBeforeEveryEntryAndReportsTheSummary) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "B/c.txt", "1");
  RecordingReporter reporter;
  const TRunResult result = runExport(settingsFor(dir), systemPlatform(), germanSettings(), reporter);
  EXPECT_FALSE(result.Stopped);
  EXPECT_EQ(reporter.captions.back().kind, CaptionKind::summary);
  // a.txt, B, B/c.txt, the two tables, and leaving B and the start folder.
  EXPECT_GE(reporter.stopQuestions, 5);
}

// The reporter learns which table could not be created or opened, and why,
// beside the numbered message, which stays the same.
TEST(ExportRun, TableThatCannotBeCreatedIsNamedWithTheSystemsReason) {
  TempDir dir;
  writeFile(dir / "datei", "keine Ordner");
  testing::makeFolders(dir / "ordner/Serien_Vemlo.txt");
  struct Case {
    const char* name;
    std::string start;
    int state;
    std::string failedTable;
#ifndef _WIN32
    int error;  // whose strerror() the reason is
#endif
  };
  const std::vector<Case> cases = {
#ifdef _WIN32
      {"missing folder", dir / "fehlt", 1, dir / "fehlt/Fotos_Vemlo.txt"},
      {"a file as start", dir / "datei", 1, dir / "datei/Fotos_Vemlo.txt"},
      {"folder at the series table", dir / "ordner", 2, dir / "ordner/Serien_Vemlo.txt"},
#else
      {"missing folder", dir / "fehlt", 1, dir / "fehlt/Fotos_Vemlo.txt", ENOENT},
      {"a file as start", dir / "datei", 1, dir / "datei/Fotos_Vemlo.txt", ENOTDIR},
      {"folder at the series table", dir / "ordner", 2, dir / "ordner/Serien_Vemlo.txt", EISDIR},
      {"path too long", dir / std::string(300, 'x'), 1, dir / (std::string(300, 'x') + "/Fotos_Vemlo.txt"),
       ENAMETOOLONG},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome out = run(defaultSettingsFor(c.start));
    EXPECT_EQ(out.result.State, c.state);
    ASSERT_EQ(out.reporter.tableFailures.size(), 1u);
    EXPECT_EQ(out.reporter.tableFailures[0].first, c.failedTable);
#ifdef _WIN32
    EXPECT_FALSE(out.reporter.tableFailures[0].second.empty());
#else
    EXPECT_EQ(out.reporter.tableFailures[0].second, std::strerror(c.error));
#endif
    ASSERT_EQ(out.reporter.messages.size(), 1u);
    EXPECT_EQ(out.reporter.messages[0], runErrorText(c.state));
  }
}

TEST(ExportRun, TableHeldByAnotherRunSaysSoNotTheLocksErrorCode) {
  TempDir dir;
  const TRunSettings settings = settingsFor(dir);
  std::unique_ptr<TableFile> held = makeTableFile();
  held->create(settings.SeriesTablePath);
  ASSERT_EQ(held->takeIoResult(), 0);
  const RunOutcome out = run(settings);
  EXPECT_EQ(out.result.State, 2);
  ASSERT_EQ(out.reporter.tableFailures.size(), 1u);
  EXPECT_EQ(out.reporter.tableFailures[0].first, settings.SeriesTablePath);
  EXPECT_EQ(out.reporter.tableFailures[0].second, "von einem anderen Lauf oder Programm gesperrt");
}

}  // namespace
}  // namespace orvelta
