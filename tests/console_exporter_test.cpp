// The console exporter as a script sees it: exit codes, standard output and
// standard error, and the tables of real trees.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''"; else quoted += c;
  }
  return quoted + "'";
}

// Runs the exporter with `args` (and an optional command prefix such as
// setpriv), standard error and output captured in files.
Result runExporter(const std::vector<std::string>& args, const std::string& prefix = "") {
  TempDir capture;
  std::string command = prefix + shellQuote(ORVELTA_EXPORT_EXE);
  for (const std::string& a : args) command += " " + shellQuote(a);
  command += " >" + shellQuote(capture / "out") + " 2>" + shellQuote(capture / "err") + " </dev/null";
  Result r;
  const int status = std::system(command.c_str());
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(capture / "out");
  r.err = readFile(capture / "err");
  return r;
}

TEST(ConsoleExporter, BadCommandLinesExit64WithOneLineReason) {
  const std::vector<std::vector<std::string>> cases = {
      {"--separator", ";;"}, {"--separator", ""},       {"--separator"},
      {"--separator", "\xff"}, {"--separator", "\xc3"}, {"--separator", "\n"},
      {"--path-form", "oben"}, {"--bunt"},              {"-x"},
      {""},                  {"eins", "zwei"},          {"--quote=ja"},
      {"--threads", "65"},   {"--threads", "-1"},       {"--threads", "zwei"},
      {"--threads", ""},     {"--threads", "100"},      {"--threads"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "" : args[0]);
    const Result r = runExporter(args);
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST(ConsoleExporter, HelpListsEveryOption) {
  const Result r = runExporter({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* option : {"--path-form", "--quote", "--separator", "--no-extension", "--no-size",
                             "--no-dimensions", "--no-date", "--threads"}) {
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
            "\"../../a b.txt\"§\"../..\"§2\r\n"
            "\"../../Fotos_Vemlo.txt\"§\"../..\"§0\r\n"
            "\"../../Serien_Vemlo.txt\"§\"../..\"§0\r\n"
            "\"../../x/y.dat\"§\"../../x\"§3\r\n");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "\"../..\"\r\n\"../../x\"\r\n");
}

TEST(ConsoleExporter, MissingFolderExitsWithRunStateAndMessage) {
  TempDir dir;
  const Result r = runExporter({dir / "fehlt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Ein Fehler (1) ist aufgetreten !\nFehler beim Anlegen der Fotodatei !\n");
}

TEST(ConsoleExporter, PictureErrorEndsRunKeepsRowsAndExits90) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "b.jpg", "\x89PNG\r\n\x1a\n");  // a PNG named .jpg
  writeFile(dir / "c.txt", "3");
  const Result r = runExporter({"--no-date", dir.path()});
  EXPECT_EQ(r.exitCode, 90);
  EXPECT_EQ(r.out, "");  // no summary
  EXPECT_EQ(r.err, "JPEG error #52.\n");
  // The tables were closed: the rows before the picture are on disk, and
  // the next run can create the tables again.
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), "a.txt;;txt;1;0;0\r\n");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "\r\n");
  EXPECT_EQ(runExporter({"--no-date", "--no-dimensions", dir.path()}).exitCode, 0);
}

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

TEST(ConsoleExporter, HundredThousandFilesInOneFolder) {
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
  std::FILE* f = std::fopen(big.c_str(), "w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), 3221225472LL), 0);  // sparse: takes no disk
  std::fclose(f);
  const Result r = runExporter({"--no-date", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "3 Dateien belegen 3221225472 Byte\n");
  EXPECT_NE(readFile(dir / "Fotos_Vemlo.txt").find("video.mp4;;mp4;3221225472;0;0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace orvelta
