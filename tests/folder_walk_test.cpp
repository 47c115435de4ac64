// The walk through trees of any depth: every row, in order, within a few
// descriptors and without the call stack; and a folder that can't be opened
// for any reason but its permissions or its disappearance ends the run
// instead of passing for an unreadable one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "export/export_platform.h"
#include "export/export_run.h"
#include "export/picture_probe.h"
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
  int exitCode = -1;  // -1: ended by a signal
  std::string err;
};

// Runs the console exporter with `args` in a child process that may hold
// `files` descriptors and `stackBytes` of stack at most.
ChildRun runLimited(const std::vector<std::string>& args, rlim_t files, rlim_t stackBytes) {
  TempDir capture;
  const std::string out = capture / "out";
  const std::string err = capture / "err";
  std::vector<std::string> strings = {ORVELTA_EXPORT_EXE};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    for (int fd = 3; fd < 4096; ++fd) ::close(fd);
    const rlimit fileLimit{files, files};
    const rlimit stackLimit{stackBytes, stackBytes};
    if (setrlimit(RLIMIT_NOFILE, &fileLimit) != 0 || setrlimit(RLIMIT_STACK, &stackLimit) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun run;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = readFile(err);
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

#endif

}  // namespace
}  // namespace orvelta
