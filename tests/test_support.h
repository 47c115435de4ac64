#pragma once

#include <locale.h>
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/read_file.h"
#include "platform/regional_settings.h"

namespace orvelta::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes. path() ends without a delimiter.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + delimiter + relative; a "/" in `relative` stands for the
  // system's delimiter.
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// A small file system for a test that fills one, for the object's lifetime.
// On Linux a tmpfs of `kib` KiB mounted for the test (root only); on
// Windows the drive `drive` ("S:") of at most that size, emptied first,
// that .ci/windows maps (S: of 16 KiB, T: and U: of 64 KiB, one per test, as
// tests run side by side). path() is empty when there is none, and
// skipReason() says why.
class SmallDisk {
 public:
  SmallDisk(const std::string& drive, int kib);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::string& path() const { return path_; }
  const std::string& skipReason() const { return skipReason_; }

 private:
  TempDir folder_;  // holds the mount point on Linux
  std::string path_;
  std::string skipReason_;
};

// Writes `bytes` to `path`, creating missing parent folders.
void writeFile(const std::string& path, std::string_view bytes);
// Creates the folder `path` and missing parents.
void makeFolders(const std::string& path);
// The whole content of `path`; empty when it can't be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Sets the modification time of `path` to `secondsSinceEpoch`.
void setModificationTime(const std::string& path, long long secondsSinceEpoch);
// `path` with every "/" as the system's delimiter: "../../a b.txt" as the
// tables show it.
std::string native(std::string_view path);
// Opens `path` read-only as the probes read a file; closed when it can't.
ReadFile openForReading(const std::string& path);
// Makes a named locale the calling thread's locale for the object's lifetime.
#ifdef _WIN32
// Windows has no C library locales by these names; the Windows locales are
// read by name through readRegionalSettings(name).
class ThreadLocale {
 public:
  explicit ThreadLocale(const char*) {}
  bool available() const { return false; }
};
#else
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, nullptr)) {
    if (locale_ != nullptr) previous_ = uselocale(locale_);
  }
  ~ThreadLocale() {
    if (locale_ == nullptr) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  bool available() const { return locale_ != nullptr; }

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};
#endif

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

#ifndef _WIN32
// Where a child's standard output or error goes: a file it writes from the
// start (created or emptied), or one of the caller's descriptors.
struct ChildOutput {
  std::string path = "/dev/null";
  int descriptor = -1;  // used instead of `path` when >= 0
};
inline ChildOutput toFile(std::string path) { return {std::move(path), -1}; }
inline ChildOutput toDescriptor(int descriptor) { return {"", descriptor}; }

// Starts `argv` (argv[0] a path, or a name looked up along PATH) with its
// standard input from /dev/null, no descriptor above 2, every signal at its
// default action and none blocked: whatever this process ignores or blocks
// (a shell that started it in the background ignores SIGINT), a signal a
// test sends the child reaches it. Returns its process id, or -1 when it
// could not be started.
pid_t startChild(const std::vector<std::string>& argv, const ChildOutput& out = {}, const ChildOutput& err = {});

// A wait status as a shell shows it: the exit status, or 128 + the number
// of the signal that ended the child.
int shellStatus(int waitStatus);

// Waits for the child `pid` to end; its shellStatus(), or -1 when it can't
// be waited for.
int waitForChild(pid_t pid);

// `text` as one word of a /bin/sh command line.
std::string shellQuote(std::string_view text);
#endif

// Runs the console exporter with `args`, standard input empty, standard
// output and error captured (on Windows with CR LF read as LF). On POSIX the
// exporter is started by /bin/sh, and `prefix` goes before it on the command
// line: "LC_ALL=C ", "setpriv ... ", "cd folder && ".
#ifdef _WIN32
ProgramResult runExporter(const std::vector<std::string>& args);
#else
ProgramResult runExporter(const std::vector<std::string>& args, const std::string& prefix = "");
#endif

#ifdef _WIN32
// Runs `program` with `args` (UTF-8), in `folder` unless that is empty,
// with standard input from NUL and standard output and error captured; with
// `outPath`, standard output goes to that file or device instead.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder = "", const std::string& outPath = "");

// Whether the tests run under wine rather than on Windows itself.
bool underWine();

// `text` with each CR LF as LF, as a program's text output reads on Linux.
std::string withoutCarriageReturns(std::string_view text);

#endif

// The shared test pictures: real files from other programs, kept beside the
// project and never in it. The folder is ORVELTA_TESTDATA when that is set,
// else the one the tests were built with.
std::string testdataFolder();
// Path of a file below the shared test pictures.
std::string testdataPath(std::string_view relative);
// Whether the shared test pictures are there; a test that needs them skips
// with ORVELTA_SKIP_WITHOUT_TESTDATA() when they are not.
bool testdataPresent();
// The one-line reason a test gives for skipping without them.
std::string testdataMissingReason();

// A German user's date column: "19.06.2005 14:03:22".
TRegionalSettings germanSettings();

}  // namespace orvelta::testing

// Skips the calling test, naming the folder, when the shared test pictures
// are missing: a clone without them still runs every test that makes its
// own pictures.
#define ORVELTA_SKIP_WITHOUT_TESTDATA()                                                     \
  do {                                                                                      \
    if (!::orvelta::testing::testdataPresent()) {                                           \
      GTEST_SKIP() << ::orvelta::testing::testdataMissingReason();                          \
    }                                                                                       \
  } while (false)
