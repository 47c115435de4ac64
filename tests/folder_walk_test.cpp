// The walk through trees of any depth: every row, in order, within a few
// descriptors and without the call stack; and a folder that can't be opened
// for any reason but its permissions or its disappearance ends the run
// instead of passing for an unreadable one.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "export/export_platform.h"
#include "export/export_run.h"
#include "export/pictures/picture_probe.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::germanSettings;
using testing::readFile;
using testing::writeFile;

class QuietReporter final : public RunReporter {
 public:
  void setStatusCaption(std::string_view, CaptionKind) override {}
  void showMessage(std::string_view) override {}
};

// The first column of every row of a photo table.
std::vector<std::string> firstColumns(const std::string& table) {
  std::vector<std::string> out;
  for (size_t start = 0; start < table.size();) {
    size_t end = table.find("\r\n", start);
    if (end == std::string::npos) end = table.size();
    out.push_back(table.substr(start, table.find(';', start) - start));
    start = end + 2;
  }
  return out;
}

// Opening a folder named in `outcomes` fails the way it says; the first
// `noHandlesFirst` opens of a folder named "b" run out of descriptors.
class FailingListing final : public DirListing {
 public:
  struct Plan {
    std::vector<std::pair<std::string, OpenStatus>> outcomes;
    int noHandlesFirst = 0;
  };
  FailingListing(std::unique_ptr<DirListing> inner, Plan& plan) : inner_(std::move(inner)), plan_(plan) {}
  size_t count() const override { return inner_->count(); }
  std::string_view nameAt(size_t index) const override { return inner_->nameAt(index); }
  bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) override { return inner_->lookUp(index, entry, file); }
  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    OpenStatus status;
    return tryOpenFolder(name, status);
  }
  ReadFile openFile(std::string_view name) override { return inner_->openFile(name); }
  std::unique_ptr<DirListing> tryOpenFolder(std::string_view name, OpenStatus& status) override {
    for (const auto& [failing, outcome] : plan_.outcomes) {
      if (name == failing) {
        status = outcome;
        return nullptr;
      }
    }
    if (name == "b" && plan_.noHandlesFirst > 0) {
      --plan_.noHandlesFirst;
      status = {OpenResult::noHandles, EMFILE};
      return nullptr;
    }
    std::unique_ptr<DirListing> sub = inner_->tryOpenFolder(name, status);
    return sub == nullptr ? nullptr : std::make_unique<FailingListing>(std::move(sub), plan_);
  }

 private:
  std::unique_ptr<DirListing> inner_;
  Plan& plan_;
};

class FailingPlatform final : public ExportPlatform {
 public:
  explicit FailingPlatform(FailingListing::Plan plan) : plan_(std::move(plan)) {}
  std::unique_ptr<DirListing> openListing(const std::string& path) override {
    std::unique_ptr<DirListing> listing = systemPlatform().openListing(path);
    return listing == nullptr ? nullptr : std::make_unique<FailingListing>(std::move(listing), plan_);
  }
  std::unique_ptr<TableFile> newTableFile() override { return systemPlatform().newTableFile(); }

 private:
  FailingListing::Plan plan_;
};

TEST(FolderWalk, FolderThatCannotBeOpenedIsLeftOutOnlyForItsPermissionsOrItsDisappearance) {
  TempDir dir;
  for (const char* file : {"a.txt", "b/1.txt", "c/2.txt", "d/3.txt", "z.txt"}) writeFile(dir / file, "x");
  TRunSettings settings = defaultSettingsFor(dir.path());
  settings.PhotoTablePath = dir.path() + "-Fotos.txt";
  settings.SeriesTablePath = dir.path() + "-Serien.txt";
  settings.WithDate = false;
  const struct {
    const char* what;
    FailingListing::Plan plan;
    std::vector<std::string> rows;
    std::string error;
  } cases[] = {
      {"refused and gone are left out",
       {{{"c", {OpenResult::refused, EACCES}}, {"d", {OpenResult::gone, ENOENT}}}},
       {"a.txt", "b/1.txt", "z.txt"},
       ""},
      {"an input/output error ends the run at the folder",
       {{{"c", {OpenResult::failed, EIO}}}},
       {"a.txt", "b/1.txt"},
       "Cannot open folder " + (dir / "c") + ": " + openErrorText({OpenResult::failed, EIO})},
      {"out of descriptors once: opened again when the walk's own are closed",
       {{}, 1},
       {"a.txt", "b/1.txt", "c/2.txt", "d/3.txt", "z.txt"},
       ""},
      {"out of descriptors for good ends the run",
       {{}, 2},
       {"a.txt"},
       "Cannot open folder " + (dir / "b") + ": " + openErrorText({OpenResult::noHandles, EMFILE})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int threads : {0, 3}) {
      SCOPED_TRACE(threads);
      settings.ReadAheadThreads = threads;
      FailingPlatform platform(c.plan);
      QuietReporter reporter;
      std::string error;
      try {
        EXPECT_EQ(runExport(settings, platform, germanSettings(), reporter).State, 0);
      } catch (const PictureError& e) {
        error = e.what();
      }
      EXPECT_EQ(error, c.error);
      std::vector<std::string> rows;
      for (const std::string& row : c.rows) rows.push_back(testing::native(row));
      EXPECT_EQ(firstColumns(readFile(settings.PhotoTablePath)), rows);
    }
  }
  std::remove(settings.PhotoTablePath.c_str());
  std::remove(settings.SeriesTablePath.c_str());
}

// A tree held in memory. Each folder has an identity; an entry is a file of
// any size or one of the folders, also one above it: the cycle a file
// system that shows links as real folders presents. Entries are listed in
// the order given, and the listing marks folders, so that the read-ahead
// opens them ahead.
struct MemoryTree {
  struct Entry {
    std::string name;
    int64_t size = 0;
    int folder = -1;  // the folder it is, or -1 for a file
  };
  struct Folder {
    TFileId id;
    std::vector<Entry> entries;
  };
  std::vector<Folder> folders;  // [0] is the start folder

  int add(TFileId id) {
    folders.push_back({id, {}});
    return static_cast<int>(folders.size()) - 1;
  }
  void file(int folder, std::string name, int64_t size) { folders[folder].entries.push_back({std::move(name), size}); }
  void sub(int folder, std::string name, int target) { folders[folder].entries.push_back({std::move(name), 0, target}); }
};

class MemoryListing final : public DirListing {
 public:
  MemoryListing(const MemoryTree& tree, int folder, std::atomic<int>& opened)
      : folder_(tree.folders[folder]), tree_(tree), opened_(opened) {}
  size_t count() const override { return folder_.entries.size(); }
  std::string_view nameAt(size_t index) const override { return folder_.entries[index].name; }
  bool lookUp(size_t index, TSearchRec& entry, ReadFile*) override {
    const MemoryTree::Entry& e = folder_.entries[index];
    entry = TSearchRec{};
    entry.Name = e.name;
    entry.IsFolder = e.folder >= 0;
    entry.IsRegular = e.folder < 0;
    entry.Size = e.size;
    return true;
  }
  bool listedAsFolder(size_t index) const override { return folder_.entries[index].folder >= 0; }
  TFileId identity() const override { return folder_.id; }
  std::unique_ptr<DirListing> openFolder(std::string_view name) override {
    // A walk that goes round without end is stopped here: the test fails
    // on its rows instead of running on.
    if (++opened_ > 10000) return nullptr;
    for (const MemoryTree::Entry& e : folder_.entries) {
      if (e.name == name && e.folder >= 0) return std::make_unique<MemoryListing>(tree_, e.folder, opened_);
    }
    return nullptr;
  }
  ReadFile openFile(std::string_view) override { return ReadFile(); }

 private:
  const MemoryTree::Folder& folder_;
  const MemoryTree& tree_;
  std::atomic<int>& opened_;
};

// The tree stands at the start folder; the tables are real files beside it.
class MemoryPlatform final : public ExportPlatform {
 public:
  explicit MemoryPlatform(const MemoryTree& tree) : tree_(tree) {}
  std::unique_ptr<DirListing> openListing(const std::string&) override {
    return std::make_unique<MemoryListing>(tree_, 0, opened_);
  }
  std::unique_ptr<TableFile> newTableFile() override { return systemPlatform().newTableFile(); }

 private:
  const MemoryTree& tree_;
  std::atomic<int> opened_{0};
};

class SkipRecorder final : public RunReporter {
 public:
  void setStatusCaption(std::string_view, CaptionKind) override {}
  void showMessage(std::string_view) override {}
  void ownAncestorSkipped(std::string_view path) override { skipped.emplace_back(path); }
  std::vector<std::string> skipped;
};

struct MemoryRun {
  TRunResult result;
  std::string photos;
  std::string series;
  std::vector<std::string> skipped;
};

MemoryRun runOver(const MemoryTree& tree, const TempDir& dir, int threads) {
  TRunSettings settings = defaultSettingsFor(dir / "start");
  settings.PhotoTablePath = dir / "Fotos.txt";
  settings.SeriesTablePath = dir / "Serien.txt";
  settings.WithDate = false;
  settings.ReadAheadThreads = threads;
  MemoryPlatform platform(tree);
  SkipRecorder reporter;
  MemoryRun run;
  run.result = runExport(settings, platform, germanSettings(), reporter);
  run.photos = readFile(settings.PhotoTablePath);
  run.series = readFile(settings.SeriesTablePath);
  run.skipped = reporter.skipped;
  return run;
}

TEST(FolderWalk, FolderThatIsItsOwnAncestorIsSkippedAndNamed) {
  MemoryTree tree;
  const int root = tree.add({7, 1});
  const int b = tree.add({7, 2});
  const int c = tree.add({7, 3});
  const int u = tree.add({});  // two folders whose listing can't tell who they are
  const int v = tree.add({});
  const int deepTop = tree.add({8, 0});
  tree.file(root, "a.txt", 1);
  tree.sub(root, "b", b);
  tree.sub(root, "deep", deepTop);
  tree.sub(root, "loop", root);
  tree.sub(root, "twin", c);  // the same folder as b/c, but not around itself: walked
  tree.sub(root, "u", u);
  tree.file(root, "z.txt", 2);
  tree.sub(b, "c", c);
  tree.sub(b, "self", b);
  tree.file(b, "x.txt", 3);
  tree.sub(c, "top", root);
  tree.sub(c, "up", b);
  tree.file(c, "y.txt", 4);
  tree.sub(u, "v", v);
  tree.file(v, "w.txt", 5);
  // Deeper than the folders the walk holds open: the way back to the start
  // folder is known at the bottom too.
  int level = deepTop;
  std::string deep = "deep/";
  for (int i = 1; i < 24; ++i, deep += "d/") {
    const int next = tree.add({8, static_cast<uint64_t>(i)});
    tree.sub(level, "d", next);
    level = next;
  }
  tree.file(level, "bottom.txt", 6);
  tree.sub(level, "home", root);

  TempDir dir;
  const MemoryRun alone = runOver(tree, dir, 0);
  EXPECT_EQ(alone.result.State, 0);
  EXPECT_EQ(firstColumns(alone.photos),
            (std::vector<std::string>{"a.txt", testing::native("b/c/y.txt"), testing::native("b/x.txt"),
                                      testing::native(deep + "bottom.txt"), testing::native("twin/up/x.txt"),
                                      testing::native("twin/y.txt"), testing::native("u/v/w.txt"), "z.txt"}));
  EXPECT_EQ(alone.result.Total, 1 + 4 + 3 + 6 + 3 + 4 + 5 + 2);
  std::vector<std::string> skipped;
  for (const std::string& path : std::vector<std::string>{"b/c/top", "b/c/up", "b/self", deep + "home", "loop",
                                                          "twin/top", "twin/up/c", "twin/up/self"}) {
    skipped.push_back(dir / ("start/" + path));
  }
  EXPECT_EQ(alone.skipped, skipped);
  // Workers open each skipped folder ahead of the walk and look its entries
  // up: none of it reaches a row.
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const MemoryRun run = runOver(tree, dir, threads);
    EXPECT_EQ(run.result.Total, alone.result.Total);
    EXPECT_TRUE(run.photos == alone.photos);
    EXPECT_TRUE(run.series == alone.series);
    EXPECT_EQ(run.skipped, alone.skipped);
  }
}

TEST(FolderWalk, ByteTotalStopsAtTheLargestItCanHold) {
  constexpr int64_t kMax = INT64_MAX;
  const struct {
    const char* what;
    std::vector<int64_t> sizes;  // the last one in a sub-folder
    int64_t total;
  } cases[] = {
      {"small", {5, 7, 11}, 23},
      {"exactly the largest", {kMax - 2, 1, 1}, kMax},
      {"one byte more", {kMax - 2, 2, 1}, kMax},
      {"three of the largest", {kMax, kMax, kMax}, kMax},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryTree tree;
    const int root = tree.add({9, 1});
    const int sub = tree.add({9, 2});
    for (size_t i = 0; i + 1 < c.sizes.size(); ++i) tree.file(root, "f" + std::to_string(i), c.sizes[i]);
    tree.sub(root, "sub", sub);
    tree.file(sub, "last", c.sizes.back());
    for (const int threads : {0, 2}) {
      const MemoryRun run = runOver(tree, dir, threads);
      EXPECT_EQ(run.result.State, 0);
      EXPECT_EQ(run.result.FileCount, static_cast<int64_t>(c.sizes.size()));
      EXPECT_EQ(run.result.Total, c.total);
      // Each row keeps its own size.
      EXPECT_NE(run.photos.find(";" + std::to_string(c.sizes.back()) + ";0;0\r\n"), std::string::npos) << run.photos;
    }
  }
}

#ifndef _WIN32

// A chain of `depth` folders named `name` below `root`, made one descriptor
// at a time so that it may reach past the longest path the system takes;
// level k (0 is root) gets the empty files `filesAt(k)`.
void makeChain(const std::string& root, int depth, const char* name,
               const std::function<std::vector<std::string>(int)>& filesAt) {
  testing::makeFolders(root);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0;; ++level) {
    for (const std::string& file : filesAt(level)) {
      const int out = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(out, 0);
      ::close(out);
    }
    if (level == depth) break;
    ASSERT_EQ(::mkdirat(fd, name, 0755), 0);
    const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(sub, 0);
    fd = sub;
  }
  ::close(fd);
}

// Removes what makeChain made below `root` (the files of level 0 aside),
// one descriptor at a time: the temporary folder's own clean-up stops at
// the longest path the system takes.
void removeChain(const std::string& root, int depth, const char* name,
                 const std::function<std::vector<std::string>(int)>& filesAt) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int level = 0;
  for (; fd >= 0 && level < depth; ++level) {
    const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub < 0) break;
    ::close(fd);
    fd = sub;
    for (const std::string& file : filesAt(level + 1)) ::unlinkat(fd, file.c_str(), 0);
  }
  for (; fd >= 0 && level > 0; --level) {
    const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = parent;
    if (fd >= 0) ::unlinkat(fd, name, AT_REMOVEDIR);
  }
  if (fd >= 0) ::close(fd);
}

struct ChildRun {
  int exitCode = -1;  // as a shell shows it: 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs the console exporter with `args` in a child process that may hold
// `files` descriptors and `stackBytes` of stack at most; prlimit(1) sets
// them and starts it.
ChildRun runLimited(const std::vector<std::string>& args, rlim_t files, rlim_t stackBytes) {
  TempDir capture;
  std::vector<std::string> argv = {"prlimit", "--nofile=" + std::to_string(files) + ":" + std::to_string(files),
                                   "--stack=" + std::to_string(stackBytes) + ":" + std::to_string(stackBytes), "--",
                                   ORVELTA_EXPORT_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildRun run;
  run.exitCode =
      testing::waitForChild(testing::startChild(argv, testing::toFile(capture / "out"), testing::toFile(capture / "err")));
  run.out = readFile(capture / "out");
  run.err = readFile(capture / "err");
  return run;
}

// 2,000 levels, a path of 6 KB at the bottom: some levels have a file before
// the sub-folder, some one after it, which the walk writes only when it is
// back from the levels below. Made once for all its tests.
class DeepChain : public ::testing::Test {
 protected:
  static constexpr int kDepth = 2000;
  static std::vector<std::string> filesAt(int level) {
    std::vector<std::string> files;
    if (level % 10 == 0) files.push_back("0.jpg");  // empty: 0 and 0, but opened for the probe
    if (level % 7 == 0) files.push_back("z.txt");
    if (level == kDepth) files.push_back("last.txt");
    return files;
  }
  static void SetUpTestSuite() {
    dir = new TempDir;
    makeChain(dir->path(), kDepth, "ab", filesAt);
  }
  static void TearDownTestSuite() {
    removeChain(dir->path(), kDepth, "ab", filesAt);
    delete dir;
  }

  // The rows' paths in walk order, the run's own tables included: at each
  // level the file before the sub-folder, the sub-folder's rows, the files
  // after it.
  static std::vector<std::string> expectedRows() {
    std::vector<std::string> rows;
    std::vector<std::vector<std::string>> after(kDepth + 1);
    std::string prefix;
    for (int level = 0; level <= kDepth; ++level, prefix += "ab/") {
      if (level % 10 == 0) rows.push_back(prefix + "0.jpg");
      if (level == 0) after[level] = {"Fotos_Vemlo.txt", "Serien_Vemlo.txt"};
      if (level == kDepth) after[level].push_back(prefix + "last.txt");
      if (level % 7 == 0) after[level].push_back(prefix + "z.txt");
    }
    for (int level = kDepth; level >= 0; --level) rows.insert(rows.end(), after[level].begin(), after[level].end());
    return rows;
  }

  static TempDir* dir;
};

TempDir* DeepChain::dir = nullptr;

// The first row where `got` differs from `expected`, or "" when none does;
// rows 6 KB long are not printed whole.
std::string firstDifference(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "(none)";
    const std::string e = i < expected.size() ? expected[i] : "(none)";
    if (g != e) {
      return "row " + std::to_string(i) + " of " + std::to_string(expected.size()) + ": " + g.substr(0, 60) +
             " != " + e.substr(0, 60);
    }
  }
  return "";
}

TEST_F(DeepChain, EveryRowWithFewDescriptorsAndALittleStack) {
  const std::vector<std::string> expected = expectedRows();
  ASSERT_EQ(expected.front(), "0.jpg");
  ASSERT_EQ(expected.back(), "z.txt");
  std::string first;
  const struct {
    rlim_t files;
    const char* threads;
  } cases[] = {{16, "0"}, {16, "4"}, {8, "0"}, {8, "4"}, {1024, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " descriptors, " + c.threads + " threads");
    // A stack that a call per level would have used up a thousand levels
    // down.
    const ChildRun run = runLimited({"--no-date", "--threads", c.threads, dir->path()}, c.files, 256 * 1024);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string photos = readFile(*dir / "Fotos_Vemlo.txt");
    EXPECT_EQ(firstDifference(firstColumns(photos), expected), "");
    // The tables' own rows included: any budget, any thread count.
    if (first.empty()) first = photos;
    EXPECT_TRUE(photos == first);
  }
}

TEST_F(DeepChain, NoDescriptorToBeHadEndsTheRunNamingTheFolder) {
  // Standard input, output and error, the two tables, the start folder:
  // nothing is left to open its sub-folder with.
  const ChildRun run = runLimited({"--no-dimensions", "--threads", "2", dir->path()}, 6, 8 << 20);
  EXPECT_EQ(run.exitCode, 90);
  EXPECT_NE(run.err.find("Cannot open folder " + dir->path() + "/ab: "), std::string::npos) << run.err;
  EXPECT_EQ(firstColumns(readFile(*dir / "Fotos_Vemlo.txt")), std::vector<std::string>{"0.jpg"});
}

// Whether `program` is found along PATH.
bool inPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (end > start && access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// `source` shown at `target` by bindfs with links resolved: every link to a
// folder there is a real folder, so `ln -s . self` makes a folder its own
// sub-folder. bindfs runs in the foreground as this process's child; it
// ends with this process, and the mount with it (auto_unmount), however
// the test ends. The destructor unmounts first.
class ResolvingMount {
 public:
  ResolvingMount(const std::string& source, const std::string& target) : target_(target) {
    if (!inPath("bindfs")) {
      skipReason_ = "bindfs is not installed (Debian packages bindfs and fuse3)";
      return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      skipReason_ = "no /dev/fuse to mount bindfs with";
      return;
    }
    struct stat before {};
    if (stat(target.c_str(), &before) != 0) {
      skipReason_ = "no mount point " + target;
      return;
    }
    const std::string log = target + ".log";
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // setpriv gives bindfs a signal for when the test process dies, so that
    // no mount outlives it.
    if (out >= 0) {
      pid_ = testing::startChild({"setpriv", "--pdeathsig", "TERM", "--", "bindfs", "-f", "--resolve-symlinks", "-o",
                                  "auto_unmount", source, target},
                                 testing::toDescriptor(out), testing::toDescriptor(out));
      ::close(out);
    }
    if (pid_ < 0) {
      skipReason_ = "cannot start bindfs through setpriv";
      return;
    }
    // Mounted once the target is on another device.
    for (int wait = 0; wait < 200; ++wait) {
      struct stat now {};
      if (stat(target.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
        mounted_ = true;
        return;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        skipReason_ = "bindfs could not mount here: " + readFile(log);
        return;
      }
      usleep(50 * 1000);
    }
    skipReason_ = "bindfs did not mount within 10 s: " + readFile(log);
  }
  ~ResolvingMount() {
    if (mounted_ && std::system(("fusermount3 -u '" + target_ + "' 2>/dev/null").c_str()) != 0) {
      umount2(target_.c_str(), MNT_DETACH);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ResolvingMount(const ResolvingMount&) = delete;
  ResolvingMount& operator=(const ResolvingMount&) = delete;

  const std::string& skipReason() const { return skipReason_; }

 private:
  std::string target_;
  pid_t pid_ = -1;
  bool mounted_ = false;
  std::string skipReason_;
};

// Runs the console exporter with `args`, standard output and error
// captured; killed when it has not ended after two minutes (exit code -2),
// so that a walk that goes round without end fails the test instead of
// holding it up.
ChildRun runGuarded(const std::vector<std::string>& args) {
  TempDir capture;
  const std::string out = capture / "out";
  const std::string err = capture / "err";
  std::vector<std::string> argv = {ORVELTA_EXPORT_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = testing::startChild(argv, testing::toFile(out), testing::toFile(err));
  ChildRun run;
  if (pid < 0) return run;
  int status = 0;
  pid_t ended = 0;
  for (int wait = 0; wait < 1200 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++wait) usleep(100 * 1000);
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    run.exitCode = -2;
  } else {
    run.exitCode = testing::shellStatus(status);
  }
  run.out = readFile(out);
  run.err = readFile(err);
  return run;
}

TEST(FolderWalk, FolderShownAsItsOwnSubFolderIsSkippedOnARealMount) {
  TempDir dir;
  const std::string source = dir / "src";
  const std::string start = dir / "mnt";
  writeFile(source + "/p.jpg", "");
  writeFile(source + "/sub/q.txt", "qq");
  ASSERT_EQ(symlink(".", (source + "/self").c_str()), 0);
  ASSERT_EQ(symlink(".", (source + "/kreis\x07").c_str()), 0);
  ASSERT_EQ(symlink("..", (source + "/sub/up").c_str()), 0);
  ASSERT_EQ(symlink("sub", (source + "/zweig").c_str()), 0);  // sub once more, not around itself: walked
  testing::makeFolders(start);
  ResolvingMount mount(source, start);
  if (!mount.skipReason().empty()) GTEST_SKIP() << mount.skipReason();
  struct stat shown {};
  ASSERT_EQ(lstat((start + "/self").c_str(), &shown), 0);
  ASSERT_TRUE(S_ISDIR(shown.st_mode)) << "the mount shows links as links";

  const std::string skipped = ": Ordner ist ein eigener Vorfahre, übersprungen\n";
  std::string photos;
  for (const char* threads : {"0", "3"}) {
    SCOPED_TRACE(threads);
    const ChildRun run = runGuarded({"--no-date", "--threads", threads, start});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("5 Dateien belegen ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, start + "/kreis?" + skipped + start + "/self" + skipped + start + "/sub/up" + skipped + start +
                           "/zweig/up" + skipped);
    const std::string table = readFile(start + "/Fotos_Vemlo.txt");
    EXPECT_EQ(firstColumns(table), (std::vector<std::string>{"Fotos_Vemlo.txt", "p.jpg", "Serien_Vemlo.txt", "sub/q.txt",
                                                             "zweig/q.txt"}));
    if (photos.empty()) photos = table;
    EXPECT_TRUE(table == photos);
  }
}

#endif

}  // namespace
}  // namespace orvelta
