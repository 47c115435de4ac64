// The read-ahead looks entries up and probes pictures on other threads, in
// any order; the run must still come out exactly as one thread gives it.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "export/export_platform.h"
#include "export/export_run.h"
#include "export/pictures/picture_probe.h"
#include "export/read_ahead.h"
#include "export/read_pace.h"
#include "platform/wait_flag.h"
#include "platform/worker_threads.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::germanSettings;
using testing::readFile;
using testing::writeFile;

class RecordingReporter final : public RunReporter {
 public:
  void setStatusCaption(std::string_view text, CaptionKind) override { captions.emplace_back(text); }
  void showMessage(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> captions;
  std::vector<std::string> messages;
};

// Looking up an entry whose name holds "slow" takes a while, so that the
// entries after it are done first when there are threads to do them; one
// whose name holds "broken" fails with an exception. `allFolders`: the
// listing says every entry is a folder, so that the read-ahead opens files
// as folders. And it never says so of a folder whose name holds "unmarked",
// so that the read-ahead opens the folder after it first. `notCached`: every
// file opened reads as if its bytes had to come from the device.
class SlowListing final : public DirListing {
 public:
  SlowListing(std::unique_ptr<DirListing> inner, bool allFolders, bool notCached = false)
      : inner_(std::move(inner)), allFolders_(allFolders), notCached_(notCached) {}
  size_t count() const override { return inner_->count(); }
  std::string_view nameAt(size_t index) const override { return inner_->nameAt(index); }
  bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) override {
    if (nameAt(index).find("slow") != std::string_view::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    if (nameAt(index).find("broken") != std::string_view::npos) throw std::runtime_error("lookup failed");
    const bool listed = inner_->lookUp(index, entry, file);
    if (notCached_ && file != nullptr && file->isOpen()) file->noteDeviceWait();
    return listed;
  }
  bool listedAsFolder(size_t index) const override {
    if (nameAt(index).find("unmarked") != std::string_view::npos) return false;
    return allFolders_ || inner_->listedAsFolder(index);
  }
  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    std::unique_ptr<DirListing> sub = inner_->openFolder(name);
    return sub == nullptr ? nullptr : std::make_unique<SlowListing>(std::move(sub), allFolders_, notCached_);
  }
  ReadFile openFile(std::string_view name) override {
    ReadFile file = inner_->openFile(name);
    if (notCached_ && file.isOpen()) file.noteDeviceWait();
    return file;
  }

 private:
  std::unique_ptr<DirListing> inner_;
  bool allFolders_;
  bool notCached_;
};

class SlowPlatform final : public ExportPlatform {
 public:
  explicit SlowPlatform(bool allFolders = false, bool notCached = false)
      : allFolders_(allFolders), notCached_(notCached) {}
  std::unique_ptr<DirListing> openListing(const std::string& path) override {
    std::unique_ptr<DirListing> listing = systemPlatform().openListing(path);
    return listing == nullptr ? nullptr : std::make_unique<SlowListing>(std::move(listing), allFolders_, notCached_);
  }
  std::unique_ptr<TableFile> newTableFile() override { return systemPlatform().newTableFile(); }

 private:
  bool allFolders_;
  bool notCached_;
};

struct Outcome {
  TRunResult result;
  std::string error;  // the picture error's message, if one ended the run
  std::vector<std::string> captions;
  std::string photos;
  std::string series;
};

// The tables go beside the tree, so that every run walks the same files.
Outcome runWith(const TempDir& dir, int threads, ExportPlatform& platform) {
  TRunSettings settings = defaultSettingsFor(dir.path());
  settings.PhotoTablePath = dir.path() + "-Fotos.txt";
  settings.SeriesTablePath = dir.path() + "-Serien.txt";
  settings.ReadAheadThreads = threads;
  Outcome outcome;
  RecordingReporter reporter;
  try {
    outcome.result = runExport(settings, platform, germanSettings(), reporter);
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  outcome.captions = reporter.captions;
  outcome.photos = readFile(settings.PhotoTablePath);
  outcome.series = readFile(settings.SeriesTablePath);
  std::remove(settings.PhotoTablePath.c_str());
  std::remove(settings.SeriesTablePath.c_str());
  return outcome;
}

void expectSame(const Outcome& got, const Outcome& expected) {
  EXPECT_EQ(got.result.State, expected.result.State);
  EXPECT_EQ(got.result.FileCount, expected.result.FileCount);
  EXPECT_EQ(got.result.Total, expected.result.Total);
  EXPECT_EQ(got.error, expected.error);
  EXPECT_EQ(got.captions, expected.captions);
  EXPECT_EQ(got.photos, expected.photos);
  EXPECT_EQ(got.series, expected.series);
}

// Folders three deep, each with pictures, other files and the entries the
// listing leaves out or never opens; slow entries among them.
void makeMixedTree(const TempDir& dir) {
  const std::string jpeg = testing::makeJpeg();  // 227 x 149
  const std::string bitmap = testing::makeBitmap(40, 127, 32);
  long long time = 1118234567;
  for (const char* folder : {"", "2019/", "2019/Urlaub/", "2019/Urlaub/Tag 1/", "2020/", "2020/leer/x/"}) {
    for (int i = 0; i < 40; ++i) {
      const std::string stem = dir / (std::string(folder) + (i % 7 == 3 ? "slow_" : "IMG_") + std::to_string(i));
      const std::string path = stem + (i % 3 == 0 ? ".jpg" : i % 3 == 1 ? ".BMP" : ".cr2");
      writeFile(path, i % 3 == 0 ? jpeg : i % 3 == 1 ? bitmap : std::string(static_cast<size_t>(i), 'r'));
      testing::setModificationTime(path, time += 7777);
    }
  }
#ifndef _WIN32  // no FIFOs, and wine makes no links
  ASSERT_EQ(symlink("IMG_0.jpg", (dir / "2019/link.jpg").c_str()), 0);
  ASSERT_EQ(symlink("Urlaub", (dir / "2019/Ordner-Link").c_str()), 0);
  ASSERT_EQ(symlink("nirgends.jpg", (dir / "2019/kaputt.jpg").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "2020/rohr.jpg").c_str(), 0644), 0);
#endif
}

#ifndef _WIN32
constexpr int kLinkAndFifo = 2;  // listed: the link to a file and the FIFO
#else
constexpr int kLinkAndFifo = 0;
#endif

TEST(ReadAhead, RunIsTheSameWithAnyNumberOfThreads) {
  TempDir dir;
  makeMixedTree(dir);
  SlowPlatform platform;
  const Outcome alone = runWith(dir, 0, platform);
  ASSERT_EQ(alone.result.State, 0);
  ASSERT_EQ(alone.result.FileCount, 6 * 40 + kLinkAndFifo);
  ASSERT_NE(alone.photos.find(testing::native("2019/Urlaub/Tag 1/IMG_0.jpg;2019/Urlaub/Tag 1;jpg;")), std::string::npos);
  ASSERT_NE(alone.photos.find(";227;149;"), std::string::npos);
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    expectSame(runWith(dir, threads, platform), alone);
  }
  // Workers open the folder the walk enters next as the listing names it;
  // a listing that names the wrong entries costs the walk only its own
  // opening of each folder.
  SlowPlatform misnaming(true);
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    expectSame(runWith(dir, threads, misnaming), alone);
  }
  // Reads that wait for the device start the spare workers of the default
  // count: they look up and probe in any order too.
  SlowPlatform cold(false, true);
  for (int round = 0; round < 3; ++round) expectSame(runWith(dir, kReadAheadAuto, cold), alone);
}

// Spare workers wanted after each picture's reads: "w" waited, "c" found
// its bytes cached.
TEST(ReadAhead, SpareWorkersFollowWhetherReadsWait) {
  struct Case {
    const char* name;
    int spare;
    std::string reads;
    int wanted;
  };
  const std::string cached16(ReadPace::kCachedPerStep, 'c');
  const std::vector<Case> cases = {
      {"all cached: never one", 4, std::string(1000, 'c'), 0},
      {"each wait one more", 4, "ww", 2},
      {"no more than there are", 4, "wwwwwwww", 4},
      {"none to have", 0, "wwww", 0},
      {"each run of cached reads one less", 4, "wwww" + cached16 + cached16, 2},
      {"one short of a run: none less", 4, "www" + cached16.substr(1), 3},
      {"a wait starts the count of cached reads anew", 4, "ww" + cached16.substr(1) + "w" + cached16.substr(1), 3},
      {"down to none and up again", 2, "ww" + cached16 + cached16 + cached16 + "w", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPace pace(c.spare);
    for (const char read : c.reads) {
      const int before = pace.wanted();
      const bool grew = pace.record(read == 'w');
      // True exactly when one more is wanted: the caller wakes one then.
      EXPECT_EQ(grew, pace.wanted() > before);
    }
    EXPECT_EQ(pace.wanted(), c.wanted);
  }
  // The first wait of any kind makes the run cold, once.
  ReadPace pace(0);
  EXPECT_FALSE(pace.cold());
  EXPECT_TRUE(pace.markCold());
  EXPECT_FALSE(pace.markCold());
  EXPECT_TRUE(pace.cold());
}

// The spare threads start with the first read that waits, and only then;
// a count asked for (-1: no adapting), a share or a walk-only run has none.
TEST(ReadAhead, SpareThreadsStartOnlyWhenReadsWait) {
  TempDir dir;
  const std::string jpeg = testing::makeJpeg();
  for (int i = 0; i < 40; ++i) writeFile(dir / ("IMG_" + std::to_string(i) + ".jpg"), jpeg);
  TProbeOptions probe;
  probe.Dimensions = true;
  for (const auto& [spare, notCached, started] : {std::tuple{3, false, 0}, std::tuple{3, true, 3},
                                                  std::tuple{-1, true, 0}}) {
    SCOPED_TRACE(::testing::Message() << "spare " << spare << ", not cached " << notCached);
    ReadAhead ahead(1, probe, {}, spare);
    // Just written, so cached: the real listing's reads find their bytes.
    SlowListing listing(systemPlatform().openListing(dir.path()), false, notCached);
    {
      FolderAhead entries(ahead, listing);
      ahead.enter(&entries);
      for (size_t i = 0; i < entries.count(); ++i) {
        const TLookedUpEntry& looked = entries.take(i);
        EXPECT_EQ(looked.Picture.Width, 227);
      }
      ahead.enter(nullptr);
    }
    EXPECT_EQ(ahead.spareStarted(), started);
    EXPECT_EQ(ahead.mostWorkers(), spare > 0 ? 1 + spare : 1);
  }
  TProbeOptions walk;
  walk.Dimensions = false;
  ReadAhead walkOnly(1, walk, {}, 3);  // no picture is read
  EXPECT_EQ(walkOnly.mostWorkers(), 1);

  TRunSettings settings = defaultSettingsFor(dir.path());
  EXPECT_EQ(readAheadWorkers(settings) + readAheadSpare(settings), kNetworkReadAheadThreads);
  // A processor left to each busy thread of the run, one worker kept.
  EXPECT_EQ(readAheadWorkers(settings, 1), std::max(1, readAheadWorkers(settings) - 1));
  EXPECT_EQ(readAheadWorkers(settings, 64), 1);
  EXPECT_EQ(readAheadWorkers(settings, 1) + readAheadSpare(settings, 1), kNetworkReadAheadThreads);
  for (const int threads : {0, 1, 4, 16}) {
    settings.ReadAheadThreads = threads;
    EXPECT_EQ(readAheadWorkers(settings, 1), threads);
    EXPECT_EQ(readAheadSpare(settings), -1);  // the count stays as asked
  }
}

// A worker opens the folder that the listing says the walk enters next,
// while the walk is still busy with the entries before it. When the walk
// enters another folder first, that folder must be listed, not the one
// opened ahead.
TEST(ReadAhead, FolderOpenedAheadServesOnlyTheFolderItWasOpenedFor) {
  TempDir dir;
  writeFile(dir / "a_slow.txt", "x");  // time for a worker to open c
  for (int i = 0; i < 5; ++i) {
    writeFile(dir / ("b_unmarked/x" + std::to_string(i) + ".txt"), std::string(static_cast<size_t>(i), 'b'));
    writeFile(dir / ("c/y" + std::to_string(i) + ".txt"), std::string(static_cast<size_t>(i) + 10, 'c'));
  }
  SlowPlatform platform;
  const Outcome alone = runWith(dir, 0, platform);
  ASSERT_EQ(alone.result.State, 0);
  ASSERT_NE(alone.photos.find(testing::native("b_unmarked/x4.txt;b_unmarked;txt;4;")), std::string::npos);
  for (int round = 0; round < 5; ++round) expectSame(runWith(dir, 1, platform), alone);
}

// Every picture after the first bad one may be probed before it, bad ones
// too: the run must still end at the first bad picture in row order, with
// its message, and the rows before it.
TEST(ReadAhead, FirstBadPictureInRowOrderEndsTheRun) {
  TempDir dir;
  const std::string jpeg = testing::makeJpeg();
  for (int i = 0; i < 30; ++i) writeFile(dir / ("a/IMG_" + std::to_string(100 + i) + ".jpg"), jpeg);
  writeFile(dir / "a/IMG_104slow.bmp", "BM kein Bild");        // the first bad picture, slow to look up
  writeFile(dir / "a/IMG_120.jpg", "\x89PNG\r\n\x1a\n");       // bad too, later in the folder
  writeFile(dir / "b/IMG_1.jpg", "kein JPEG");                  // and in the next folder
  SlowPlatform platform;
  const Outcome alone = runWith(dir, 0, platform);
  ASSERT_EQ(alone.error, "Stream read error");  // the bitmap ends inside its header
  ASSERT_EQ(alone.captions.back(), dir / "a/IMG_104slow.bmp");
  ASSERT_EQ(std::count(alone.photos.begin(), alone.photos.end(), '\n'), 5);  // IMG_100 to IMG_104
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    expectSame(runWith(dir, threads, platform), alone);
  }
}

// A listing that fails while a worker looks an entry up must not take the
// process down: the failure ends the run when the walk reaches the entry.
TEST(ReadAhead, ListingFailureOnAWorkerEndsTheRunAtItsEntry) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) writeFile(dir / ("f" + std::to_string(10 + i) + ".txt"), "x");
  writeFile(dir / "f15broken.txt", "x");
  SlowPlatform platform;
  const Outcome alone = runWith(dir, 0, platform);
  ASSERT_EQ(alone.error, "lookup failed");
  ASSERT_EQ(std::count(alone.photos.begin(), alone.photos.end(), '\n'), 6);  // f10 to f15
  expectSame(runWith(dir, 4, platform), alone);
}

// The run's own tables grow while the walk writes rows, and a worker looks
// them up as soon as the walk enters their folder: wherever they are listed,
// under any name, they must show the size the walk finds when it reaches
// them, as it does with no read-ahead. 5,000 rows fill the tables' buffers
// several times over before the walk reaches them.
TEST(ReadAhead, TheRunsOwnTablesShowWhatTheWalkFindsWhenItReachesThem) {
  TempDir dir;
  for (int year = 2001; year <= 2005; ++year) {
    for (int i = 0; i < 1000; ++i) {
      writeFile(dir / (std::to_string(year) + "/e/Urlaub_am_Meer_" + std::to_string(100000000000000 + i)), "");
    }
  }
  writeFile(dir / "a.txt", "a");
  writeFile(dir / "b.txt", "b");
  writeFile(dir / "Fotos_Vemlo.txt", "");  // the run empties it, the link stays
#ifndef _WIN32  // a second name for the table
  ASSERT_EQ(link((dir / "Fotos_Vemlo.txt").c_str(), (dir / "2003/Fotos_Link.txt").c_str()), 0);
#endif
  TRunSettings settings = defaultSettingsFor(dir.path());
  settings.WithDate = false;  // a table's time is the clock's
  const auto run = [&](int threads) {
    settings.ReadAheadThreads = threads;
    RecordingReporter reporter;
    const TRunResult result = runExport(settings, systemPlatform(), germanSettings(), reporter);
    return std::to_string(result.State) + " " + std::to_string(result.Total) + "\n" +
           readFile(settings.PhotoTablePath) + readFile(settings.SeriesTablePath);
  };
  const std::string alone = run(0);
  ASSERT_EQ(alone.rfind("0 ", 0), 0u);
  ASSERT_EQ(alone.find("\nFotos_Vemlo.txt;;txt;0;"), std::string::npos);  // it holds rows by then
#ifndef _WIN32
  ASSERT_EQ(alone.find("\n2003/Fotos_Link.txt;2003;txt;0;"), std::string::npos);
#endif
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(run(i % 2 == 0 ? kReadAheadAuto : 4) == alone);
  }
}

// Deeper than the walk keeps descriptors for: the folders it returns to are
// opened again while workers look ahead in them and in the folders below,
// and each level has files before its sub-folders and after them.
TEST(ReadAhead, TreeDeeperThanTheHeldFoldersIsTheSameWithAnyNumberOfThreads) {
  TempDir dir;
  const std::string jpeg = testing::makeJpeg();
  const std::string bitmap = testing::makeBitmap(40, 127, 32);
  std::string folder;
  for (int level = 0; level < 40; ++level, folder += "m/") {
    for (int i = 0; i < 5; ++i) {
      const std::string n = std::to_string(i);
      writeFile(dir / (folder + "a" + n + ".jpg"), jpeg);
      writeFile(dir / (folder + "x" + n + ".BMP"), bitmap);
      writeFile(dir / (folder + "y" + n + ".txt"), n);
    }
    if (level % 4 == 0) writeFile(dir / (folder + "n/b.jpg"), jpeg);  // a sibling after the chain
  }
  const Outcome alone = runWith(dir, 0, systemPlatform());
  ASSERT_EQ(alone.result.State, 0);
  ASSERT_EQ(alone.result.FileCount, 40 * 15 + 10);
  for (const int threads : {1, 4, 16}) {
    SCOPED_TRACE(threads);
    expectSame(runWith(dir, threads, systemPlatform()), alone);
  }
}


#ifndef _WIN32  // reads on Windows never tell whether they waited

// A device that keeps a file's bytes out of the page cache until a read has
// waited for them, a fixed delay per uncached read; asked for cached bytes
// only, it answers as the system does (EAGAIN). A file whose page is
// "locked" has its first cached read refused too, although its bytes are
// cached and the plain read after does not wait, as the system refuses a
// page it has locked for a moment. It counts the reads waiting at once and
// keeps a logical clock: a read that waits ends one tick after the latest
// one that had ended before it began, so N reads one after the other end at
// N, and k at a time at about N / k.
class SlowDevice final : public FileReadCalls {
 public:
  static constexpr auto kDelay = std::chrono::milliseconds(10);
  enum class Bytes { cached, uncached, locked };

  void opened(intptr_t handle, Bytes bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_[handle] = bytes;
  }
  int64_t read(intptr_t handle, void* buffer, size_t size, uint64_t at) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (bytes_[handle] == Bytes::uncached) {
      const int begun = clock_;
      mostInFlight_ = std::max(mostInFlight_, ++inFlight_);
      lock.unlock();
      std::this_thread::sleep_for(kDelay);
      lock.lock();
      --inFlight_;
      ++waits_;
      clock_ = std::max(clock_, begun + 1);
      wentToDevice_[std::this_thread::get_id()] = true;
    }
    bytes_[handle] = Bytes::cached;
    lock.unlock();
    return ::pread(static_cast<int>(handle), buffer, size, static_cast<off_t>(at));
  }
  int64_t readCached(intptr_t handle, void* buffer, size_t size, uint64_t at) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (bytes_[handle] != Bytes::cached) {
        errno = EAGAIN;
        return -1;
      }
    }
    return ::pread(static_cast<int>(handle), buffer, size, static_cast<off_t>(at));
  }
  bool wentToDevice() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(wentToDevice_[std::this_thread::get_id()], false);
  }
  int waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }
  int mostInFlight() const { return mostInFlight_; }
  int clock() const { return clock_; }

 private:
  mutable std::mutex mutex_;
  std::map<intptr_t, Bytes> bytes_;  // by descriptor, as long as the file is open
  std::map<std::thread::id, bool> wentToDevice_;
  int inFlight_ = 0;
  int mostInFlight_ = 0;
  int waits_ = 0;
  int clock_ = 0;
};

// Real folders whose files read through a SlowDevice: those named "cold..."
// wait for it, those named "locked..." have their first cached read refused
// without waiting, the others find their bytes cached. Looking up a file named
// "warm..." takes a while; the most such lookups at once are counted from
// the `tailFrom`-th after the device's last wait on. Opening a folder named "cold..." reads from the
// device, as the thread's count of device reads shows.
class DeviceListing final : public DirListing {
 public:
  DeviceListing(std::unique_ptr<DirListing> inner, SlowDevice& device, int tailFrom = 0)
      : inner_(std::move(inner)), device_(device), tailFrom_(tailFrom) {}
  size_t count() const override { return inner_->count(); }
  std::string_view nameAt(size_t index) const override { return inner_->nameAt(index); }
  bool listedAsFolder(size_t index) const override { return inner_->listedAsFolder(index); }
  bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) override {
    const bool warm = nameAt(index).starts_with("warm");
    bool inTail = false;
    if (warm) {
      std::lock_guard<std::mutex> lock(mutex_);
      const int waits = device_.waits();
      if (waits != waitsSeen_) warmBegun_ = 0;
      waitsSeen_ = waits;
      inTail = warmBegun_++ >= tailFrom_;
      ++inFlight_;
      if (inTail) mostInTail_ = std::max(mostInTail_, inFlight_);
    }
    if (warm) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool listed = inner_->lookUp(index, entry, file);
    if (file != nullptr) readThroughDevice(*file, nameAt(index));
    if (warm) {
      std::lock_guard<std::mutex> lock(mutex_);
      --inFlight_;
    }
    return listed;
  }
  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    foldersOpened.store(1, std::memory_order_release);
    wakeWaiter(foldersOpened);
    if (name.starts_with("cold")) deviceReads += 8;
    std::unique_ptr<DirListing> sub = inner_->openFolder(name);
    return sub == nullptr ? nullptr : std::make_unique<DeviceListing>(std::move(sub), device_);
  }
  ReadFile openFile(std::string_view name) override {
    ReadFile file = inner_->openFile(name);
    readThroughDevice(file, name);
    return file;
  }
  uint64_t deviceReadsOfThread() const override { return deviceReads; }

  int mostLookUpsInTail() const { return mostInTail_; }
  std::atomic<uint32_t> foldersOpened{0};

 private:
  void readThroughDevice(ReadFile& file, std::string_view name) {
    if (!file.isOpen()) return;
    file.readThrough(&device_);
    device_.opened(file.nativeHandle(), name.starts_with("cold")     ? SlowDevice::Bytes::uncached
                                        : name.starts_with("locked") ? SlowDevice::Bytes::locked
                                                                     : SlowDevice::Bytes::cached);
  }

  static thread_local uint64_t deviceReads;
  std::unique_ptr<DirListing> inner_;
  SlowDevice& device_;
  const int tailFrom_;
  std::mutex mutex_;
  int waitsSeen_ = 0;
  int warmBegun_ = 0;  // since the device's last wait
  int inFlight_ = 0;
  int mostInTail_ = 0;
};

thread_local uint64_t DeviceListing::deviceReads = 0;

// One worker and 15 spare ones over 136 pictures whose reads wait, then 600
// whose reads find their bytes cached: the spare workers take on the waiting
// reads, and once the reads no longer wait they go back to sleep.
TEST(ReadAhead, ReadsInFlightGrowWhileReadsWaitAndShrinkWhenTheyDont) {
  constexpr int kWorkers = 1;
  constexpr int kSpare = 15;
  constexpr int kCold = 136;
  constexpr int kWarm = 600;
  TempDir dir;
  const std::string jpeg = testing::makeJpeg();  // 227 x 149
  for (int i = 0; i < kCold; ++i) writeFile(dir / ("cold_" + std::to_string(1000 + i) + ".jpg"), jpeg);
  for (int i = 0; i < kWarm; ++i) writeFile(dir / ("warm_" + std::to_string(1000 + i) + ".jpg"), jpeg);
  TProbeOptions probe;
  probe.Dimensions = true;
  SlowDevice device;
  // By then every spare worker has seen its run of cached reads, with room
  // for the reads still under way on each thread.
  constexpr int kThreads = kWorkers + kSpare + 1;
  DeviceListing listing(systemPlatform().openListing(dir.path()), device,
                        kSpare * ReadPace::kCachedPerStep + 4 * kThreads);
  int sized = 0;
  {
    ReadAhead ahead(kWorkers, probe, {}, kSpare);
    FolderAhead entries(ahead, listing);
    ahead.enter(&entries);
    for (size_t i = 0; i < entries.count(); ++i) sized += entries.take(i).Picture.Width == 227 ? 1 : 0;
    ahead.enter(nullptr);
    EXPECT_EQ(ahead.spareStarted(), kSpare);
  }
  EXPECT_EQ(sized, kCold + kWarm);
  EXPECT_EQ(device.waits(), kCold);
  // More reads wait at once than the run started with (the workers and the
  // walk), and the waiting pictures take a fraction of the delays they take
  // one after the other (a wide margin over kCold / kThreads).
  EXPECT_GT(device.mostInFlight(), kWorkers + 1);
  EXPECT_LE(device.clock(), kCold / 6);
  // Back to the workers and the walk.
  EXPECT_GT(listing.mostLookUpsInTail(), 0);
  EXPECT_LE(listing.mostLookUpsInTail(), kWorkers + 1);
}

// Threads waiting for the device gain nothing from a processor of their
// own: the first wait, of a picture read or of a folder's listing, lets
// every thread run anywhere again, the walk's own included.
TEST(ReadAhead, TheFirstWaitForTheDeviceEndsTheProcessorBinding) {
  const size_t processors = threadProcessors().size();
  if (processors < 2) GTEST_SKIP() << "one processor: no thread is bound to one";
  struct Case {
    const char* name;
    bool probe;
    const char* picture;
    const char* folder;
    bool bound;
  };
  const Case cases[] = {
      {"nothing waits", true, "warm.jpg", "sub", true},
      {"a picture read waits", true, "cold.jpg", "sub", false},
      {"a cached read is refused but does not wait", true, "locked.jpg", "sub", true},
      {"no picture is read", false, "cold.jpg", "sub", true},
      {"a folder's listing reads from the device", false, "warm.jpg", "cold_sub", false},
  };
  const std::string jpeg = testing::makeJpeg();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / c.picture, jpeg);
    writeFile(dir / (std::string(c.folder) + "/x.txt"), "x");
    TProbeOptions probe;
    probe.Dimensions = c.probe;
    SlowDevice device;
    DeviceListing listing(systemPlatform().openListing(dir.path()), device);
    ReadAhead ahead(1, probe, {}, 0);
    {
      FolderAhead entries(ahead, listing);
      ahead.enter(&entries);
      const size_t folder = listing.nameAt(0) == c.folder ? 0 : 1;
      for (size_t i = 0; i < entries.count(); ++i) entries.take(i);
      ahead.openAhead(entries, folder);
      // Once the worker is at it, takeOpened waits for it to finish.
      waitWhileZero(listing.foldersOpened);
      EXPECT_NE(ahead.takeOpened(entries, folder).listing, nullptr);
      ahead.enter(nullptr);
    }
    EXPECT_EQ(threadProcessors().size(), c.bound ? 1 : processors);
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace orvelta
