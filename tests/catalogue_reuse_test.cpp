// A run with --sqlite over a catalogue an earlier run wrote: every picture
// unchanged since takes its results from the catalogue and is not opened,
// and what the run gives (tables, exit status, the lines naming pictures,
// the catalogue's rows) is what a run that reads every picture gives.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "export/export_platform.h"
#include "export/export_run.h"
#include "export/outputs/earlier_catalogue.h"
#include "export/outputs/sqlite_catalogue.h"
#include "export/outputs/sqlite_setup.h"
#include "format_fixtures.h"
#include "picture_fixtures.h"
#include "catalogue_query.h"
#include "test_support.h"

namespace orvelta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::readFile;
using testing::writeFile;

using testing::Rows;
using testing::query;

void execute(const std::string& path, const std::string& sql) {
  std::string missing;
  ASSERT_TRUE(setUpSqlite(missing)) << missing;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The files a run opens, by their paths below the start folder ("/" between
// folders): every listing of the run's goes through one of these.
class OpenedFiles {
 public:
  void note(const std::string& path) {
    std::lock_guard<std::mutex> held(mutex_);
    paths_.insert(path);
  }
  std::set<std::string> paths() const {
    std::lock_guard<std::mutex> held(mutex_);
    return paths_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

class CountingListing final : public DirListing {
 public:
  CountingListing(std::unique_ptr<DirListing> inner, std::string prefix, OpenedFiles& opened)
      : inner_(std::move(inner)), prefix_(std::move(prefix)), opened_(opened) {}

  size_t count() const override { return inner_->count(); }
  std::string_view nameAt(size_t index) const override { return inner_->nameAt(index); }
  bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) override {
    const bool listed = inner_->lookUp(index, entry, file);
    if (file != nullptr && file->isOpen()) note(inner_->nameAt(index));
    return listed;
  }
  bool listedAsFolder(size_t index) const override { return inner_->listedAsFolder(index); }
  TFileId identity() const override { return inner_->identity(); }
  uint64_t deviceReadsOfThread() const override { return inner_->deviceReadsOfThread(); }
  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    return wrapped(inner_->openFolder(name), name);
  }
  ReadFile openFile(std::string_view name) override {
    ReadFile file = inner_->openFile(name);
    if (file.isOpen()) note(name);
    return file;
  }
  std::unique_ptr<DirListing> tryOpenFolder(std::string_view name, OpenStatus& status) override {
    return wrapped(inner_->tryOpenFolder(name, status), name);
  }
  ReadFile tryOpenFile(std::string_view name, OpenStatus& status) override {
    ReadFile file = inner_->tryOpenFile(name, status);
    if (file.isOpen()) note(name);
    return file;
  }
  void release() override { inner_->release(); }
  OpenStatus reopenAbove(DirListing& child) override {
    return inner_->reopenAbove(*static_cast<CountingListing&>(child).inner_);
  }
  OpenStatus reopenIn(DirListing* parent, std::string_view name) override {
    return inner_->reopenIn(parent != nullptr ? static_cast<CountingListing*>(parent)->inner_.get() : nullptr, name);
  }

 private:
  void note(std::string_view name) { opened_.note(prefix_ + std::string(name)); }
  std::unique_ptr<DirListing> wrapped(std::unique_ptr<DirListing> folder, std::string_view name) {
    if (folder == nullptr) return nullptr;
    return std::make_unique<CountingListing>(std::move(folder), prefix_ + std::string(name) + "/", opened_);
  }

  std::unique_ptr<DirListing> inner_;
  std::string prefix_;
  OpenedFiles& opened_;
};

class CountingPlatform final : public ExportPlatform {
 public:
  explicit CountingPlatform(OpenedFiles& opened) : opened_(opened) {}
  std::unique_ptr<DirListing> openListing(const std::string& path) override {
    OpenStatus status;
    return tryOpenListing(path, status);
  }
  std::unique_ptr<DirListing> tryOpenListing(const std::string& path, OpenStatus& status) override {
    std::unique_ptr<DirListing> listing = systemPlatform().tryOpenListing(path, status);
    if (listing == nullptr) return nullptr;
    return std::make_unique<CountingListing>(std::move(listing), "", opened_);
  }
  std::unique_ptr<TableFile> newTableFile() override { return systemPlatform().newTableFile(); }

 private:
  OpenedFiles& opened_;
};

class QuietReporter final : public RunReporter {
 public:
  void setStatusCaption(std::string_view, CaptionKind) override {}
  void showMessage(std::string_view) override {}
};

// The exporter's run with `args` as main() makes it, inside this process,
// through a platform that notes every file opened; its counts.
struct CountedRun {
  std::set<std::string> opened;
  TReuseCounts counts;
  bool endedOnPictureError = false;
};

CountedRun countedRun(std::vector<std::string> args) {
  CountedRun counted;
  CommandLine line = parseCommandLine(args, "");
  EXPECT_EQ(line.action, CommandLine::Action::run);
  std::string error;
  EXPECT_TRUE(prepareStartPath(line.settings, error));
  std::unique_ptr<EarlierCatalogue> earlier;
  if (!line.full) earlier = EarlierCatalogue::open(line.sqlitePath, line.settings, error);
  SqliteCatalogue catalogue(line.sqlitePath, line.settings, "test",
                            earlier != nullptr ? line.sqlitePath : std::string());
  OpenedFiles opened;
  CountingPlatform platform(opened);
  QuietReporter reporter;
  try {
    counted.counts = runExport(line.settings, platform, testing::germanSettings(), reporter, &catalogue,
                               earlier.get()).Reuse;
  } catch (const PictureError&) {
    counted.endedOnPictureError = true;
  }
  counted.opened = opened.paths();
  return counted;
}

// The lines of `text` but those that contain `leaveOut`.
std::vector<std::string> linesWithout(const std::string& text, std::string_view leaveOut) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(leaveOut) == std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The catalogue's content that a reusing run shares with a full one: the
// series and photo rows but the run each photo was first seen in, and but
// the rows of the run's own tables, which change with every run.
Rows photoRows(const std::string& database) {
  return query(database,
               "SELECT id, series_id, path, name, extension, size, width, height, modified, captured, camera_make, "
               "camera_model, lens_model, orientation, latitude, longitude, altitude, captured_offset, stamp_size, "
               "stamp_modified, stamp_changed, file_device, file_inode, picture_error FROM photos "
               "WHERE name NOT LIKE '%_Vemlo.txt' ORDER BY id");
}

// A JPEG of `width` x `height` whose bytes are those of the default one
// but the frame header's size: the same length, other content.
std::string jpegSized(int height) {
  std::string jpeg = testing::makeJpeg({});
  const size_t frame = testing::frameHeaderAt(jpeg);
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  return jpeg;
}

// A JPEG whose Exif block tells everything a camera can: each of those
// columns is compared between the reusing run and the full one too.
std::string jpegWithExif(const std::string& jpeg) {
  const auto ascii = [](uint16_t tag, std::string text) { return testing::ExifField{tag, 2, {}, text + '\0'}; };
  const std::string block = testing::exifBlock(
      false, {ascii(0x010F, "NIKON CORPORATION"), ascii(0x0110, "NIKON D850"), {0x0112, 3, {8}}},
      {ascii(0x9003, "2021:03:04 05:06:07"), ascii(0x9011, "+01:00"), ascii(0xA434, "24-70mm f/2.8")},
      {ascii(1, "N"), {2, 5, {52, 1, 31, 1, 12, 1}}, ascii(3, "E"), {4, 5, {13, 1, 24, 1, 36, 1}}, {6, 5, {34, 1}}});
  const std::string payload = std::string("Exif\0\0", 6) + block;
  const size_t length = payload.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

constexpr long long kTime = 1400000000;  // whole seconds: a time put back is the same to the nanosecond

void makeTree(const TempDir& tree) {
  writeFile(tree / "a.jpg", jpegSized(149));
  writeFile(tree / "b.jpg", jpegWithExif(testing::makeJpeg({100, 80})));
  writeFile(tree / "bad.jpg", "no JPEG at all, just text");
  writeFile(tree / "note.txt", "not a picture");
  writeFile(tree / "sub/c.jpg", testing::makeJpeg({50, 40}));
  writeFile(tree / "sub/d.jpg", testing::makeJpeg({60, 30}));
  for (const char* name : {"a.jpg", "b.jpg", "bad.jpg", "note.txt", "sub/c.jpg", "sub/d.jpg"}) {
    testing::setModificationTime(tree / name, kTime);
  }
}

const std::set<std::string> kAllPictures = {"a.jpg", "b.jpg", "bad.jpg", "sub/c.jpg", "sub/d.jpg"};

struct Change {
  const char* name;
  std::vector<std::string> firstOptions;  // of the run that wrote the catalogue
  std::vector<std::string> options;       // of the run that may reuse it
  std::function<void(const TempDir& tree, const std::string& database)> change;
  std::set<std::string> opened;  // by the reusing run
  TReuseCounts counts;           // its Reused, Probed, New, Changed, Gone
  bool catalogueRefused = false;  // one line says why it is not used
};

const std::vector<std::string> kOptions = {"--keep-going", "--capture-date"};

std::vector<Change> changes() {
  // Every run changes the two tables in the start folder: two files changed.
  std::vector<Change> cases = {
      {"nothing changed", kOptions, kOptions, [](const TempDir&, const std::string&) {}, {}, {5, 0, 0, 2, 0}},
      {"time touched", kOptions, kOptions,
       [](const TempDir& tree, const std::string&) { testing::setModificationTime(tree / "a.jpg", kTime + 60); },
       {"a.jpg"}, {4, 1, 0, 3, 0}},
      {"same size, other content", kOptions, kOptions,
       [](const TempDir& tree, const std::string&) { writeFile(tree / "a.jpg", jpegSized(150)); },
       {"a.jpg"}, {4, 1, 0, 3, 0}},
#ifndef _WIN32
      // Windows keeps no status-change time: there this one goes unseen.
      {"content rewritten, the old time put back", kOptions, kOptions,
       [](const TempDir& tree, const std::string&) {
         writeFile(tree / "a.jpg", jpegSized(151));
         testing::setModificationTime(tree / "a.jpg", kTime);
       },
       {"a.jpg"}, {4, 1, 0, 3, 0}},
#endif
      {"file added", kOptions, kOptions,
       [](const TempDir& tree, const std::string&) { writeFile(tree / "sub/e.jpg", testing::makeJpeg({7, 9})); },
       {"sub/e.jpg"}, {5, 1, 1, 2, 0}},
      {"file removed", kOptions, kOptions,
       [](const TempDir& tree, const std::string&) { fs::remove(tree / "b.jpg"); }, {}, {4, 0, 0, 2, 1}},
      {"folder renamed", kOptions, kOptions,
       [](const TempDir& tree, const std::string&) { fs::rename(tree / "sub", tree / "sub2"); },
       {"sub2/c.jpg", "sub2/d.jpg"}, {3, 2, 2, 2, 2}},
      {"file replaced by a folder", kOptions, kOptions,
       [](const TempDir& tree, const std::string&) {
         fs::remove(tree / "b.jpg");
         writeFile(tree / "b.jpg/x.jpg", testing::makeJpeg({5, 5}));
       },
       {"b.jpg/x.jpg"}, {4, 1, 1, 2, 1}},
      {"a bad picture made good", kOptions, kOptions,
       [](const TempDir& tree, const std::string&) { writeFile(tree / "bad.jpg", testing::makeJpeg({3, 4})); },
       {"bad.jpg"}, {4, 1, 0, 3, 0}},
      {"--capture-date added", {"--keep-going"}, kOptions, [](const TempDir&, const std::string&) {},
       kAllPictures, {0, 5, 8, 0, 0}, true},
      {"--formats changed", kOptions, {"--keep-going", "--capture-date", "--formats", "all"},
       [](const TempDir&, const std::string&) {}, kAllPictures, {0, 5, 8, 0, 0}, true},
      {"a catalogue of another start folder", kOptions, kOptions,
       [](const TempDir&, const std::string& database) {
         TempDir other;
         writeFile(other / "a.jpg", testing::makeJpeg({1, 1}));
         ASSERT_EQ(testing::runExporter({"--sqlite", database, other.path()}).exitCode, 0);
       },
       kAllPictures, {0, 5, 8, 0, 0}, true},
      {"a corrupt catalogue", kOptions, kOptions,
       [](const TempDir&, const std::string& database) { writeFile(database, std::string(4096, 'x')); },
       kAllPictures, {0, 5, 8, 0, 0}, true},
      {"an empty file", kOptions, kOptions,
       [](const TempDir&, const std::string& database) { writeFile(database, ""); }, kAllPictures,
       {0, 5, 8, 0, 0}, true},
      {"a catalogue of a newer schema", kOptions, kOptions,
       [](const TempDir&, const std::string& database) { execute(database, "PRAGMA user_version = 99"); },
       kAllPictures, {0, 5, 8, 0, 0}, true},
      {"--full", kOptions, {"--keep-going", "--capture-date", "--full"}, [](const TempDir&, const std::string&) {},
       kAllPictures, {0, 5, 8, 0, 0}},
      // Without --keep-going the bad picture taken from the catalogue ends
      // the run where reading it ends it, and the catalogue stays.
      {"a bad picture ends the run", kOptions, {"--capture-date"}, [](const TempDir&, const std::string&) {}, {},
       {}},
  };
  return cases;
}

std::vector<std::string> joined(std::vector<std::string> options, std::initializer_list<std::string> more) {
  options.insert(options.end(), more);
  return options;
}

TEST(CatalogueReuse, GivesWhatAFullRunGivesAndOpensOnlyWhatChanged) {
  for (const Change& c : changes()) {
    SCOPED_TRACE(c.name);
    TempDir tree;
    TempDir out;
    makeTree(tree);
    const std::string database = out / "k.sqlite";
    // bad.jpg can't be read: 90, and with --keep-going the catalogue is written.
    ASSERT_EQ(testing::runExporter(joined(c.firstOptions, {"--sqlite", database, tree.path()})).exitCode, 90);
    c.change(tree, database);
    fs::copy_file(database, out / "full.sqlite");
    fs::copy_file(database, out / "counted.sqlite");
    const std::string before = readFile(database);

    const testing::ProgramResult reusing =
        testing::runExporter(joined(c.options, {"--sqlite", database, tree.path()}));
    const std::string reusingPhotos = readFile(tree / "Fotos_Vemlo.txt");
    const std::string reusingSeries = readFile(tree / "Serien_Vemlo.txt");
    const testing::ProgramResult full =
        testing::runExporter(joined(c.options, {"--full", "--sqlite", out / "full.sqlite", tree.path()}));

    EXPECT_EQ(reusing.exitCode, full.exitCode);
    EXPECT_EQ(reusing.out, full.out);
    EXPECT_EQ(linesWithout(reusing.err, "Katalog"), linesWithout(full.err, "Katalog")) << reusing.err;
    // One line says why the catalogue is not used, where it is not.
    const size_t lines = linesWithout(reusing.err, "\n").size();
    EXPECT_EQ(lines - linesWithout(reusing.err, "Katalog nicht genutzt").size(), c.catalogueRefused ? 1u : 0u)
        << reusing.err;
    // The tables' own rows show their sizes and times, which differ by run.
    EXPECT_EQ(linesWithout(reusingPhotos, "_Vemlo.txt"), linesWithout(readFile(tree / "Fotos_Vemlo.txt"), "_Vemlo.txt"));
    EXPECT_EQ(reusingSeries, readFile(tree / "Serien_Vemlo.txt"));
    if (full.exitCode == 90 && std::find(c.options.begin(), c.options.end(), "--keep-going") == c.options.end()) {
      EXPECT_EQ(readFile(database), before) << "a run ended by a picture keeps the catalogue";
    } else {
      EXPECT_EQ(query(database, "SELECT * FROM series"), query(out / "full.sqlite", "SELECT * FROM series"));
      EXPECT_EQ(photoRows(database), photoRows(out / "full.sqlite"));
    }

    const CountedRun counted = countedRun(joined(c.options, {"--sqlite", out / "counted.sqlite", tree.path()}));
    EXPECT_EQ(counted.opened, c.opened);
    if (!counted.endedOnPictureError) {
      EXPECT_EQ(counted.counts.Reused, c.counts.Reused);
      EXPECT_EQ(counted.counts.Probed, c.counts.Probed);
      EXPECT_EQ(counted.counts.New, c.counts.New);
      EXPECT_EQ(counted.counts.Changed, c.counts.Changed);
      EXPECT_EQ(counted.counts.Gone, c.counts.Gone);
    }
  }
}

// Each run carries the earlier runs over and each photo the run its path
// was first seen in, so "new since the last run" is one query; --full
// starts the history again.
TEST(CatalogueReuse, KeepsTheHistoryThatFullStartsAgain) {
  TempDir tree;
  TempDir out;
  makeTree(tree);
  const std::string database = out / "k.sqlite";
  ASSERT_EQ(testing::runExporter({"--keep-going", "--sqlite", database, tree.path()}).exitCode, 90);
  writeFile(tree / "sub/e.jpg", testing::makeJpeg({7, 9}));
  ASSERT_EQ(testing::runExporter({"--keep-going", "--sqlite", database, tree.path()}).exitCode, 90);

  EXPECT_EQ(query(database, "SELECT id, files_reused, files_probed, files_new, files_gone FROM runs ORDER BY id"),
            (Rows{{"1", "0", "5", "8", "0"}, {"2", "5", "1", "1", "0"}}));
  EXPECT_EQ(query(database, "SELECT path FROM photos WHERE first_run = (SELECT max(id) FROM runs) ORDER BY id"),
            (Rows{{testing::native("sub/e.jpg")}}));
  EXPECT_EQ(query(database, "SELECT path, picture_error FROM photos WHERE picture_error IS NOT NULL"),
            (Rows{{"bad.jpg", "JPEG error #52"}}));

  ASSERT_EQ(testing::runExporter({"--keep-going", "--full", "--sqlite", database, tree.path()}).exitCode, 90);
  EXPECT_EQ(query(database, "SELECT id FROM runs"), (Rows{{"1"}}));
  EXPECT_EQ(query(database, "SELECT DISTINCT first_run FROM photos"), (Rows{{"1"}}));
}

TEST(CatalogueReuse, FullWithoutADatabaseIsAUsageError) {
  TempDir tree;
  const testing::ProgramResult result = testing::runExporter({"--full", tree.path()});
  EXPECT_EQ(result.exitCode, 64);
  EXPECT_NE(result.err.find("--full gilt nur mit --sqlite"), std::string::npos) << result.err;
  EXPECT_FALSE(testing::fileExists(tree / "Fotos_Vemlo.txt"));
}

// A row whose values this program never writes (a hand-edited or damaged
// catalogue) gives nothing: its picture is read again, and the rows come
// out as a full run's.
TEST(CatalogueReuse, ARowThatCannotBeTakenAsItIsIsReadAgain) {
  TempDir tree;
  TempDir out;
  makeTree(tree);
  const std::string database = out / "k.sqlite";
  const std::vector<std::string> options = {"--keep-going", "--capture-date", "--sqlite"};
  ASSERT_EQ(testing::runExporter(joined(options, {database, tree.path()})).exitCode, 90);
  execute(database,
          "UPDATE photos SET captured = '2005-13-40T99:00:00' WHERE name = 'a.jpg';"
          "UPDATE photos SET width = 'wide' WHERE name = 'b.jpg';"
          "UPDATE photos SET height = 9999999999 WHERE name = 'c.jpg';"
          "UPDATE photos SET stamp_changed = NULL WHERE name = 'd.jpg';");
  const CountedRun counted = countedRun(joined(options, {database, tree.path()}));
  EXPECT_EQ(counted.opened, (std::set<std::string>{"a.jpg", "b.jpg", "sub/c.jpg", "sub/d.jpg"}));
  ASSERT_EQ(testing::runExporter(joined(options, {out / "full.sqlite", "--full", tree.path()})).exitCode, 90);
  EXPECT_EQ(photoRows(database), photoRows(out / "full.sqlite"));
}

}  // namespace
}  // namespace orvelta
