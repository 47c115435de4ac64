// The console exporter as a script sees it: exit codes, standard output and
// standard error, and the tables of real trees.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/console_text.h"
#include "platform/table_file.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

using Result = testing::ProgramResult;
using testing::runExporter;

#ifndef _WIN32
using testing::shellQuote;

// Runs a shell command line, standard output and error together; returns
// the exit status and what was shown.
Result runShell(const std::string& command) {
  Result r;
  int ends[2];
  if (pipe(ends) != 0) return r;
  const pid_t pid = testing::startChild({"/bin/sh", "-c", command}, testing::toDescriptor(ends[1]),
                                        testing::toDescriptor(ends[1]));
  close(ends[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  r.exitCode = testing::waitForChild(pid);
  return r;
}
#endif  // _WIN32

TEST(ConsoleExporter, BadCommandLinesExit64WithOneLineReason) {
  const std::vector<std::vector<std::string>> cases = {
      {"--separator", ";;"}, {"--separator", ""},       {"--separator"},
#ifndef _WIN32  // a Windows command line holds no bytes that are not UTF-8
      {"--separator", "\xff"}, {"--separator", "\xc3"},
      // Not UTF-8 however their lead bytes look: a surrogate, overlong forms,
      // a value above U+10FFFF.
      {"--separator", "\xed\xa0\x80"}, {"--separator", "\xe0\x80\x80"}, {"--separator", "\xf0\x80\x80\x80"},
      {"--separator", "\xf4\x90\x80\x80"}, {"--separator", "\xc0\x80"},
#endif
      {"--separator", "\n"},
      {"--path-form", "oben"}, {"--bunt"},              {"-x"},
      {""},                  {"eins", "zwei"},          {"--quote=ja"},
      {"--threads", "65"},   {"--threads", "-1"},       {"--threads", "zwei"},
      {"--threads", ""},     {"--threads", "100"},      {"--threads"},
      {"--sqlite"},          {"--sqlite", ""},          {"--sqlite="},
      {"--csv=ja"},          {"--csv", "--separator", "\""},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
    SCOPED_TRACE(line);
    const Result r = runExporter(args);
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // Refused bytes are named, not passed on to the terminal.
    if (args.size() == 2 && !args[1].empty() && static_cast<unsigned char>(args[1][0]) >= 0x80) {
      char named[8];
      std::snprintf(named, sizeof named, "\\x%02X", static_cast<unsigned char>(args[1][0]));
      EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(args[1]), std::string::npos) << r.err;
    }
  }
}

TEST(ConsoleExporter, HelpListsEveryOption) {
  const Result r = runExporter({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* option : {"--path-form", "--quote", "--separator", "--no-extension", "--no-size",
                             "--no-dimensions", "--no-date", "--threads", "--keep-going", "--csv", "--sqlite",
                             "--version"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

TEST(ConsoleExporter, RunWritesTablesAndPrintsSummaryOnStdout) {
  TempDir dir;
  writeFile(dir / "a b.txt", "12");
  writeFile(dir / "x/y.dat", "123");
  const Result r = runExporter({"--path-form", "upup", "--quote", "--separator=§", "--no-extension",
                                "--no-dimensions", "--no-date", "--threads=0", dir.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "4 Dateien belegen 5 Byte\n");
  EXPECT_EQ(r.err, "");  // no progress line when standard error is no terminal
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"),
            testing::native("\"../../a b.txt\"§\"../..\"§2\r\n"
                            "\"../../Fotos_Vemlo.txt\"§\"../..\"§0\r\n"
                            "\"../../Serien_Vemlo.txt\"§\"../..\"§0\r\n"
                            "\"../../x/y.dat\"§\"../../x\"§3\r\n"));
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), testing::native("\"../..\"\r\n\"../../x\"\r\n"));
}

// The numbered message as the window shows it, after the table's path and
// the system's reason.
TEST(ConsoleExporter, MissingFolderExitsWithRunStateAndMessage) {
  TempDir dir;
  const std::string message = "Ein Fehler (1) ist aufgetreten !\nFehler beim Anlegen der Fotodatei !\n";
#ifdef _WIN32
  const Result r = runExporter({dir / "fehlt"});
  EXPECT_EQ(r.err.rfind((dir / "fehlt/Fotos_Vemlo.txt") + ": ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), message) << r.err;
#else
  const Result r = runExporter({dir / "fehlt"}, "LC_ALL=C ");
  EXPECT_EQ(r.err, (dir / "fehlt/Fotos_Vemlo.txt") + ": No such file or directory\n" + message);
#endif
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
}

TEST(ConsoleExporter, PictureErrorEndsRunKeepsRowsAndExits90) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "b.jpg", "\x89PNG\r\n\x1a\n");  // a PNG named .jpg
  writeFile(dir / "c.txt", "3");
  const Result r = runExporter({"--no-date", dir.path()});
  EXPECT_EQ(r.exitCode, 90);
  EXPECT_EQ(r.out, "");  // no summary
  EXPECT_EQ(r.err, dir / "b.jpg: JPEG error #52.\n");  // named as the window's title names it
  // The tables were closed: the rows before the picture are on disk, and
  // the next run can create the tables again.
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), "a.txt;;txt;1;0;0\r\n");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "\r\n");
  EXPECT_EQ(runExporter({"--no-date", "--no-dimensions", dir.path()}).exitCode, 0);
}

#ifndef _WIN32  // for the Linux-only cases below
// A small tree whose rows all wait in the tables' buffers until the run's end.
const char* const kSmallPhotos = "a.txt;;txt;1;0;0\r\nFotos_Vemlo.txt;;txt;0;0;0\r\nSerien_Vemlo.txt;;txt;0;0;0\r\nx/y.txt;x;txt;2;0;0\r\n";
const char* const kSmallSeries = "\r\nx\r\n";

void makeSmallTree(const TempDir& dir) {
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "x/y.txt", "22");
}
#endif

#ifndef _WIN32  // pipes, /dev/full and closed descriptors; Windows counterparts in console_exporter_win32_test.cpp
// A reader gone (`| head -c0`) or a full disk under standard output: the
// tables are complete all the same, and a script learns that the summary
// did not reach it.
TEST(ConsoleExporter, SummaryThatCannotBeWrittenExits74WithCompleteTables) {
  for (const bool closedPipe : {true, false}) {
    SCOPED_TRACE(closedPipe ? "closed pipe" : "/dev/full");
    for (const bool help : {false, true}) {
      TempDir dir;
      makeSmallTree(dir);
      int out = -1;
      if (closedPipe) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);  // no reader at all: every write fails
        out = ends[1];
      } else {
        out = open("/dev/full", O_WRONLY);
        if (out < 0) GTEST_SKIP() << "no /dev/full here";
      }
      const std::vector<std::string> args =
          help ? std::vector<std::string>{"--help"} : std::vector<std::string>{"--no-date", dir.path()};
      std::vector<std::string> argv = {ORVELTA_EXPORT_EXE};
      argv.insert(argv.end(), args.begin(), args.end());
      TempDir capture;
      const int exitCode =
          testing::waitForChild(testing::startChild(argv, testing::toDescriptor(out), testing::toFile(capture / "err")));
      close(out);
      EXPECT_EQ(exitCode, 74) << (help ? "--help" : "run");
      const std::string err = readFile(capture / "err");
      EXPECT_EQ(err.rfind("orvelta-export: Fehler beim Schreiben der Standardausgabe: ", 0), 0u) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
      if (!help) {
        EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), kSmallPhotos);
        EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), kSmallSeries);
      }
    }
  }
}
#endif  // _WIN32

#ifndef _WIN32  // pipes, /dev/full and closed descriptors; Windows counterparts in console_exporter_win32_test.cpp
// A table opened on a descriptor the caller left closed would receive
// whatever the exporter writes to that standard stream.
TEST(ConsoleExporter, ClosedStandardDescriptorsNeverBecomeATable) {
  for (const char* redirections : {">&-", "<&- >&- 2>&-", "2>&- <&-"}) {
    SCOPED_TRACE(redirections);
    TempDir dir;
    makeSmallTree(dir);
    const std::string command =
        shellQuote(ORVELTA_EXPORT_EXE) + " --no-date " + shellQuote(dir.path()) + " " + redirections;
    EXPECT_EQ(testing::waitForChild(testing::startChild({"/bin/sh", "-c", command})), 0);
    EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), kSmallPhotos);
    EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), kSmallSeries);
  }
}
#endif  // _WIN32

#ifndef _WIN32  // ulimit
// `ulimit -f 0`: every table write fails. That is a write error of the
// photo table, reported with the tables closed, not a signal that ends the
// process; and a run's own code stands over a failed summary.
TEST(ConsoleExporter, FileSizeLimitIsAWriteErrorNotTheProcessEnd) {
  TempDir dir;
  makeSmallTree(dir);
  const std::string run = "ulimit -f 0 && exec " + shellQuote(ORVELTA_EXPORT_EXE) + " --no-date " + shellQuote(dir.path());
  const Result piped = runShell("(" + run + ")");
  EXPECT_EQ(piped.exitCode, 102) << piped.out;
  EXPECT_EQ(piped.out, "4 Dateien belegen 3 Byte\n"
                       "Ein Fehler (102) ist aufgetreten !\nFehler beim Schreiben der Fotodatei !\n");
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), "");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "");

  const Result full = runShell("(" + run + " 2>&1 >/dev/full)");
  EXPECT_EQ(full.exitCode, 102) << full.out;
  EXPECT_NE(full.out.find("Fehler beim Schreiben der Standardausgabe"), std::string::npos) << full.out;
}
#endif  // _WIN32

#ifndef _WIN32  // Windows names hold no control characters; script(1)
// Names may hold escape sequences; on the console they are shown with "?"
// for every control byte, in the tables byte for byte.
TEST(ConsoleExporter, ControlBytesOfNamesReachTheConsoleAsQuestionMarks) {
  TempDir dir;
  writeFile(dir / "q\x1b[31m/b\x1b]0;X\x07.jpg", "\x89PNG\r\n\x1a\n");
  const Result picture = runExporter({"--no-date", dir.path()});
  EXPECT_EQ(picture.exitCode, 90);
  EXPECT_EQ(picture.err, dir / "q?[31m/b?]0;X?.jpg: JPEG error #52.\n");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "\r\nq\x1b[31m\r\n");

  const Result usage = runExporter({"--bunt\x1b[2J"});
  EXPECT_EQ(usage.exitCode, 64);
  EXPECT_EQ(usage.err, "orvelta-export: unbekannte Option: --bunt?[2J (--help zeigt die Optionen)\n");

  // The progress line shows only on a terminal: script(1) gives it one.
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "needs script(1) for a terminal";
  TempDir tree;
  writeFile(tree / "a\x1b]0;PWNED\x07\x1b[2Jb.txt", "");  // the first file of the walk
  const Result terminal = runShell("/usr/bin/script -qec " +
                                   shellQuote(shellQuote(ORVELTA_EXPORT_EXE) + " --no-date " + shellQuote(tree.path())) +
                                   " /dev/null");
  EXPECT_EQ(terminal.exitCode, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("1: " + tree.path() + "/a?]0;PWNED??[2Jb.txt"), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find("\x1b]"), std::string::npos);
  EXPECT_EQ(terminal.out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(readFile(tree / "Fotos_Vemlo.txt").find("a\x1b]0;PWNED\x07\x1b[2Jb.txt;;txt;0;0;0\r\n"), std::string::npos);
}
#endif  // _WIN32

#ifndef _WIN32  // the shell's cd; Windows counterparts in console_exporter_win32_test.cpp
// Started from anywhere, a relative start folder gives the same tables: the
// current folder is put in front, "." and ".." left as typed.
TEST(ConsoleExporter, RelativeStartFolderIsTakenFromTheCurrentFolder) {
  TempDir dir;
  writeFile(dir / "fotos/a/f1.txt", "");
  testing::makeFolders(dir / "woanders");
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
  const std::string here = std::string(resolved) + "/woanders/";
  const struct {
    const char* pathForm;
    const char* start;
    std::string firstRow;
  } cases[] = {
      {"absolute", "../fotos", here + "../fotos/a/f1.txt;" + here + "../fotos/a"},
      {"absolute", "./../fotos/", here + "./../fotos/a/f1.txt;" + here + "./../fotos/a"},
      {"relative", "../fotos", "a/f1.txt;a"},
      {"up", "../fotos", "../a/f1.txt;../a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pathForm) + " " + c.start);
    const Result r = runExporter({"--path-form", c.pathForm, "--no-extension", "--no-size", "--no-dimensions",
                                  "--no-date", c.start},
                                 "cd " + shellQuote(dir / "woanders") + " && ");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string photos = readFile(dir / "fotos/Fotos_Vemlo.txt");
    EXPECT_EQ(photos.substr(0, photos.find("\r\n")), c.firstRow);
  }
}
#endif  // _WIN32

TEST(ConsoleExporter, VersionIsOneLineWithTheProgramsNumber) {
  const Result r = runExporter({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // "orvelta-export MAJOR.MINOR.PATCH"
  const std::string prefix = "orvelta-export ";
  ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
  const std::string number = r.out.substr(prefix.size());
  EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number;
  EXPECT_EQ(number.find_first_not_of("0123456789.\n"), std::string::npos) << number;
  EXPECT_EQ(number.find('\n'), number.size() - 1);
  EXPECT_EQ(runExporter({"--version=1"}).exitCode, 64);
}

// Two pictures that can't be read, of different kinds: each gets its row
// with 0 and 0 where it belongs and is named on standard error, the rest of
// the tree is listed, the summary printed, and the exit status says so.
TEST(ConsoleExporter, KeepGoingListsTheWholeTreeAndNamesEveryBadPicture) {
  TempDir dir;
  writeFile(dir / "a/kaputt.jpg", "\x89PNG\r\n\x1a\n");  // a PNG named .jpg
  writeFile(dir / "a/gut.txt", "1");
  writeFile(dir / "b/kurz.bmp", "BMxx");  // a bitmap cut off in its header
  writeFile(dir / "b/z.txt", "22");
  const std::string photos =
      "a/gut.txt;a;txt;1;0;0\r\n"
      "a/kaputt.jpg;a;jpg;8;0;0\r\n"
      "b/kurz.bmp;b;bmp;4;0;0\r\n"
      "b/z.txt;b;txt;2;0;0\r\n"
      "Fotos_Vemlo.txt;;txt;0;0;0\r\n"
      "Serien_Vemlo.txt;;txt;0;0;0\r\n";
  const std::string named = dir / "a/kaputt.jpg: JPEG error #52.\n" + dir / "b/kurz.bmp: Stream read error.\n";
  for (const char* threads : {"--threads=0", "--threads=4"}) {
    SCOPED_TRACE(threads);
    const Result r = runExporter({"--keep-going", "--no-date", threads, dir.path()});
    EXPECT_EQ(r.exitCode, 90);
    EXPECT_EQ(r.out, "6 Dateien belegen 15 Byte\n");
    EXPECT_EQ(r.err, named);
    EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), testing::native(photos));
    EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "a\r\nb\r\n\r\n");
  }

#ifndef _WIN32  // ulimit
  // A write error's code stands over the pictures' 90.
  const Result limited = runShell("(ulimit -f 0 && exec " + shellQuote(ORVELTA_EXPORT_EXE) +
                                  " --keep-going --no-date " + shellQuote(dir.path()) + ")");
  EXPECT_EQ(limited.exitCode, 102);
  EXPECT_EQ(limited.out, named + "6 Dateien belegen 15 Byte\n"
                         "Ein Fehler (102) ist aufgetreten !\nFehler beim Schreiben der Fotodatei !\n");
#endif

  // Without the option the first bad picture still ends the run.
  const Result ended = runExporter({"--no-date", dir.path()});
  EXPECT_EQ(ended.exitCode, 90);
  EXPECT_EQ(ended.err, dir / "a/kaputt.jpg: JPEG error #52.\n");
  EXPECT_EQ(ended.out, "");
}

#ifndef _WIN32  // setpriv
TEST(ConsoleExporter, UnreadableFolderIsSkippedRestOfTreeComplete) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run the exporter as an unprivileged user";
  }
  TempDir dir;
  writeFile(dir / "a/1.txt", "1");
  writeFile(dir / "b/geheim.txt", "22");
  writeFile(dir / "c/3.txt", "333");
  ASSERT_EQ(std::system(("chown -R 65534:65534 " + shellQuote(dir.path())).c_str()), 0);
  chmod(dir.path().c_str(), 0755);
  chmod((dir / "b").c_str(), 0);
  const Result r = runExporter({"--no-date", "--no-dimensions", dir.path()},
                               "setpriv --reuid=65534 --regid=65534 --clear-groups ");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "4 Dateien belegen 4 Byte\n");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "a\r\nc\r\n\r\n");
}
#endif  // _WIN32

#ifndef _WIN32  // names Windows forbids; Windows counterparts in console_exporter_win32_test.cpp
TEST(ConsoleExporter, OddNamesStayOneRowEach) {
  TempDir dir;
  const std::string longName = std::string(251, 'n') + ".jpg";  // 255 bytes
  const std::vector<std::string> names = {"zwei\nzeilen.txt", "semi;kolon.txt", "an\"f.txt",
                                          std::string("roh\xff\xfe.txt"), longName};
  for (const std::string& n : names) writeFile(dir / n, "");
  const Result r = runExporter({"--no-date", "--no-dimensions", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"),
            "an\"f.txt;;txt;0\r\n"
            "Fotos_Vemlo.txt;;txt;0\r\n" +
                longName + ";;jpg;0\r\n"
                "roh\xff\xfe.txt;;txt;0\r\n"
                "semi;kolon.txt;;txt;0\r\n"
                "Serien_Vemlo.txt;;txt;0\r\n"
                "zwei?zeilen.txt;;txt;0\r\n");
}
#endif  // _WIN32

#ifndef _WIN32  // chdir and mkdir; Windows counterparts in console_exporter_win32_test.cpp
TEST(ConsoleExporter, TreeThousandFoldersDeep) {
  TempDir dir;
  std::string relative;
  for (int i = 0; i < 1000; ++i) relative += "d/";
  {
    // Deeper than a path name may be: build it folder by folder.
    std::string current = dir.path();
    ASSERT_EQ(chdir(current.c_str()), 0);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(mkdir("d", 0755), 0);
      ASSERT_EQ(chdir("d"), 0);
    }
    writeFile("tief.txt", "1234");
    ASSERT_EQ(chdir("/"), 0);
  }
  const Result r = runExporter({"--no-date", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "3 Dateien belegen 4 Byte\n");
  const std::string photos = readFile(dir / "Fotos_Vemlo.txt");
  EXPECT_NE(photos.find(relative + "tief.txt;" + relative.substr(0, relative.size() - 1) + ";txt;4;0;0\r\n"),
            std::string::npos);
}
#endif  // _WIN32

#ifndef _WIN32  // signals, chattr, mounts and script(1); Ctrl-C on Windows is left to the console
// The rows of a table, each with its CR LF taken off; `whole` says whether
// the table ends on a whole row.
std::vector<std::string> tableRows(const std::string& table, bool& whole) {
  std::vector<std::string> rows;
  size_t begin = 0;
  for (size_t end; (end = table.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    rows.push_back(table.substr(begin, end - begin));
  }
  whole = begin == table.size();
  return rows;
}

// A signal that asks the exporter to stop ends the walk on a whole row: both
// tables end on CR LF, every photo row's series is in the series table, the
// standard error says the tables are incomplete, no summary is printed, and
// the process ends by the signal, which the shell shows as 128 + its number.
TEST(ConsoleExporter, StopSignalMidWalkLeavesBothTablesWholeAndEndsByTheSignal) {
  TempDir dir;
  constexpr int kFolders = 200;
  constexpr int kFiles = 1000;  // a walk of some seconds of rows
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = dir / ("d" + std::to_string(1000 + f));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < kFiles; ++i) {
      const int fd = open((folder + "/" + std::to_string(10000 + i) + ".jpg").c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      close(fd);
    }
  }
  static const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gone before each run: only this run's rows can make the table grow.
    unlink((dir / "Fotos_Vemlo.txt").c_str());
    unlink((dir / "Serien_Vemlo.txt").c_str());
    TempDir capture;
    const pid_t pid = testing::startChild({ORVELTA_EXPORT_EXE, dir.path()}, testing::toFile(capture / "out"),
                                          testing::toFile(capture / "err"));
    ASSERT_GT(pid, 0);

    // Once the photo table has begun to grow, the walk is well under way.
    int status = 0;
    bool ended = false;
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      struct stat st {};
      if (stat((dir / "Fotos_Vemlo.txt").c_str(), &st) == 0 && st.st_size > 0) break;
      usleep(1000);
    }
    ASSERT_FALSE(ended) << "the run ended before its photo table grew";
    ASSERT_EQ(kill(pid, c.signal), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(readFile(capture / "out"), "");
    const std::string err = readFile(capture / "err");
    EXPECT_EQ(err.rfind("orvelta-export: abgebrochen (" + std::string(c.name) + ") nach ", 0), 0u) << err;
    EXPECT_NE(err.find(" Dateien; die Tabellen sind unvollst\xc3\xa4ndig\n"), std::string::npos) << err;

    bool photosWhole = false;
    bool seriesWhole = false;
    const std::vector<std::string> photos = tableRows(readFile(dir / "Fotos_Vemlo.txt"), photosWhole);
    const std::vector<std::string> series = tableRows(readFile(dir / "Serien_Vemlo.txt"), seriesWhole);
    EXPECT_TRUE(photosWhole);
    EXPECT_TRUE(seriesWhole);
    ASSERT_FALSE(photos.empty());
    EXPECT_LT(photos.size(), static_cast<size_t>(kFolders * kFiles)) << "the walk was not stopped";
    EXPECT_NE(err.find(" nach " + std::to_string(photos.size()) + " Dateien;"), std::string::npos) << err;
    size_t next = 0;  // the series rows come in the order of the photo rows' series
    for (const std::string& row : photos) {
      const size_t first = row.find(';');
      const std::string rowSeries = row.substr(first + 1, row.find(';', first + 1) - first - 1);
      while (next < series.size() && series[next] != rowSeries) ++next;
      ASSERT_LT(next, series.size()) << "no series row for " << row;
    }
  }
}

// Runs the exporter on `start`, where the photo table cannot be created:
// its one line with the reason on standard error, then the run state's.
void expectTableRefused(const std::string& start, const std::string& reason) {
  SCOPED_TRACE(start);
  const Result r = runExporter({start}, "LC_ALL=C ");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, start + "/Fotos_Vemlo.txt: " + reason +
                       "\nEin Fehler (1) ist aufgetreten !\nFehler beim Anlegen der Fotodatei !\n");
}

// Why a table could not be created, told apart on standard error; the
// numbered message and the exit status stay those of the run state.
TEST(ConsoleExporter, TableThatCannotBeCreatedIsNamedWithTheReason) {
  TempDir dir;
  writeFile(dir / "datei", "");
  testing::makeFolders(dir / "belegt");
  std::unique_ptr<TableFile> held = makeTableFile();  // as another run holds it
  held->create(dir / "belegt/Fotos_Vemlo.txt");
  ASSERT_EQ(held->takeIoResult(), 0);

  expectTableRefused(dir / "fehlt", "No such file or directory");
  expectTableRefused(dir / "datei", "Not a directory");
  expectTableRefused(dir / "belegt", "von einem anderen Lauf oder Programm gesperrt");
  const std::string tooLong = dir / std::string(300, 'x');
  const Result r = runExporter({tooLong}, "LC_ALL=C ");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind(tooLong + "/Fotos_Vemlo.txt: File name too long\n", 0), 0u) << r.err;
}

// The same for folders that refuse the write even to root: an immutable
// folder and a read-only file system. Each that can be made here is run;
// the test is a skip that names those that could not.
TEST(ConsoleExporter, TableInAFolderThatRefusesEvenRootIsNamedWithTheReason) {
  TempDir dir;
  testing::makeFolders(dir / "fest");
  testing::makeFolders(dir / "nurlesen");
  const bool immutable = std::system(("chattr +i " + shellQuote(dir / "fest") + " 2>/dev/null").c_str()) == 0;
  const bool readOnly =
      geteuid() == 0 &&
      std::system(("mount -t tmpfs -o ro,size=64k tmpfs " + shellQuote(dir / "nurlesen") + " 2>/dev/null").c_str()) == 0;
  std::string missing;
  if (immutable) {
    expectTableRefused(dir / "fest", "Operation not permitted");
    std::system(("chattr -i " + shellQuote(dir / "fest")).c_str());
  } else {
    missing = "an immutable folder (chattr +i, as root)";
  }
  if (readOnly) {
    expectTableRefused(dir / "nurlesen", "Read-only file system");
    std::system(("umount " + shellQuote(dir / "nurlesen")).c_str());
  } else {
    missing += std::string(missing.empty() ? "" : "; ") + "a read-only file system (a tmpfs mount, as root)";
  }
  if (!missing.empty()) GTEST_SKIP() << "cannot make " << missing;
}

// On a terminal 40 columns wide every progress update fits in 39 of them,
// so each one overwrites the last and none is left behind on a row of its
// own.
TEST(ConsoleExporter, ProgressLineFitsANarrowTerminal) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "needs script(1) for a terminal";
  TempDir tree;
  const std::string longName = "a-" + std::string(30, 'x') + "-\xc3\xa4\xc3\xb6\xc3\xbc-" + std::string(30, 'y') + ".txt";
  writeFile(tree / longName, "");  // the walk's first file: always shown
  const Result terminal = runShell(
      "/usr/bin/script -qec " +
      shellQuote("stty cols 40; " + shellQuote(ORVELTA_EXPORT_EXE) + " --no-date " + shellQuote(tree.path())) +
      " /dev/null");
  ASSERT_EQ(terminal.exitCode, 0) << terminal.out;
  const std::string first = progressLine(1, tree / longName, 40);
  EXPECT_EQ(first.find("1: ..."), 0u) << first;
  EXPECT_NE(terminal.out.find("\r\x1b[K" + first), std::string::npos) << terminal.out;
  // Every update, up to the next carriage return.
  for (size_t at = terminal.out.find("\r\x1b[K"); at != std::string::npos; at = terminal.out.find("\r\x1b[K", at + 1)) {
    const size_t begin = at + 4;
    const std::string update = terminal.out.substr(begin, terminal.out.find('\r', begin) - begin);
    EXPECT_LE(textColumns(update), 39) << update;
  }
}
#endif  // _WIN32

TEST(ConsoleExporter, HundredThousandFilesInOneFolder) {
#ifdef _WIN32
  // Each new name costs wine a search of the whole folder for its case.
  if (testing::underWine()) GTEST_SKIP() << "100,000 files in one folder take wine quadratic time to create";
#endif
  TempDir dir;
  constexpr int kFiles = 100000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = dir / ("f" + std::to_string(100000 + i));
    std::FILE* f = std::fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const Result r = runExporter({"--no-date", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The photo table has been written out in part when the walk lists it.
  EXPECT_EQ(r.out.rfind(std::to_string(kFiles + 2) + " Dateien belegen ", 0), 0u) << r.out;
  const std::string photos = readFile(dir / "Fotos_Vemlo.txt");
  EXPECT_EQ(photos.substr(0, 19), "f100000;;;0;0;0\r\nf1");
  EXPECT_NE(photos.find("\r\nf199999;;;0;0;0\r\nFotos_Vemlo.txt;"), std::string::npos);
}

TEST(ConsoleExporter, SizesAreSixtyFourBit) {
  TempDir dir;
  const std::string big = dir / "video.mp4";
  writeFile(big, "");
  std::error_code error;
  std::filesystem::resize_file(big, 3221225472ULL, error);  // sparse: takes no disk
  ASSERT_FALSE(error) << error.message();
  const Result r = runExporter({"--no-date", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "3 Dateien belegen 3221225472 Byte\n");
  EXPECT_NE(readFile(dir / "Fotos_Vemlo.txt").find("video.mp4;;mp4;3221225472;0;0\r\n"), std::string::npos);
}

#ifndef _WIN32  // no file system there holds files of 8 EiB
TEST(ConsoleExporter, ByteTotalOfHugeSparseFilesStopsAtTheLargest64BitValue) {
  // A tmpfs takes files of 2^63 - 1 bytes, all holes.
  testing::SmallDisk disk("", 64);
  if (disk.path().empty()) GTEST_SKIP() << disk.skipReason();
  for (const char* name : {"a.bin", "b.bin"}) {
    const std::string path = disk.path() + "/" + name;
    writeFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), INT64_MAX), 0) << path;
  }
  const Result r = runExporter({"--no-date", disk.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "4 Dateien belegen 9223372036854775807 Byte\n");
  EXPECT_NE(readFile(disk.path() + "/Fotos_Vemlo.txt").find("b.bin;;bin;9223372036854775807;0;0\r\n"),
            std::string::npos);
}
#endif  // _WIN32

}  // namespace
}  // namespace orvelta
