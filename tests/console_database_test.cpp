// --csv and --sqlite as a script sees them: the exact CSV bytes, the exit
// status and message of a database that can't be written, and a killed run.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

using Result = testing::ProgramResult;
using testing::runExporter;

// A database that would take a table's place is refused before the run:
// the tables and the folder stay as they were.
TEST(ConsoleDatabase, DatabaseNamingATableExits64BeforeTheRun) {
  TempDir dir;
  writeFile(dir / "Fotos_Vemlo.txt", "alt");
  writeFile(dir / "Serien_Vemlo.txt", "alt");
  const std::string photos = dir / "Fotos_Vemlo.txt";
  const Result r = runExporter({"--sqlite", photos, dir.path()});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.err, "orvelta-export: --sqlite " + photos + ": das ist die Fototabelle dieses Laufs\n");
  EXPECT_EQ(readFile(photos), "alt");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "alt");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);
}

// Header rows, quoting, CR LF and the byte-order mark, byte for byte; the
// separator and the date stay as the plain tables have them.
TEST(ConsoleDatabase, CsvTablesByteForByte) {
  TempDir dir;
  writeFile(dir / "a;b.txt", "12");
  writeFile(dir / "x y/c.dat", "3");
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::vector<std::string> options;
    std::string photos;
    std::string series;
  } cases[] = {
      {{"--no-dimensions", "--no-date"},
       bom + "URL Foto;Serienname;Dateinamenerweiterung;Foto-Größe in Byte\r\n"
             "\"a;b.txt\";;txt;2\r\nFotos_Vemlo.txt;;txt;0\r\nSerien_Vemlo.txt;;txt;0\r\n" +
             testing::native("x y/c.dat;x y;dat;1\r\n"),
       bom + "Serienname\r\n\"\"\r\nx y\r\n"},
      {{"--quote", "--separator", ",", "--no-extension", "--no-size", "--no-date"},
       bom + "URL Foto,Serienname,Foto-Breite,Foto-Höhe\r\n"
             "\"a;b.txt\",\"\",0,0\r\n\"Fotos_Vemlo.txt\",\"\",0,0\r\n\"Serien_Vemlo.txt\",\"\",0,0\r\n" +
             testing::native("\"x y/c.dat\",\"x y\",0,0\r\n"),
       bom + "Serienname\r\n\"\"\r\n\"x y\"\r\n"},
      {{"--separator", "-", "--no-extension", "--no-size", "--no-dimensions", "--no-date"},
       bom + "URL Foto-Serienname\r\na;b.txt-\r\nFotos_Vemlo.txt-\r\nSerien_Vemlo.txt-\r\n" +
             testing::native("x y/c.dat-x y\r\n"),
       bom + "Serienname\r\n\"\"\r\nx y\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = c.options;
    args.push_back("--csv");
    args.push_back(dir.path());
    ASSERT_EQ(runExporter(args).exitCode, 0);
    EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), c.photos);
    EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), c.series);
  }
}

// A database that can't be written: its own status and message, after the
// summary; the tables are complete.
TEST(ConsoleDatabase, DatabaseThatCannotBeWrittenExits103) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  TempDir out;
  const std::string database = out / "fehlt/k.sqlite";
  const Result r = runExporter({"--no-date", "--sqlite", database, dir.path()});
  EXPECT_EQ(r.exitCode, 103);
  EXPECT_EQ(r.err.rfind("Ein Fehler (103) ist aufgetreten !\nFehler beim Schreiben der Datenbank !\n"
                        "orvelta-export: " + database + ": ", 0), 0u)
      << r.err;
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"),
            "a.txt;;txt;1;0;0\r\nFotos_Vemlo.txt;;txt;0;0;0\r\nSerien_Vemlo.txt;;txt;0;0;0\r\n");
  // A picture error without --keep-going ends the run as without the
  // database: 90, and no database.
  writeFile(dir / "b.jpg", "kein JPEG");
  EXPECT_EQ(runExporter({"--sqlite", out / "k.sqlite", dir.path()}).exitCode, 90);
  EXPECT_FALSE(testing::fileExists(out / "k.sqlite"));
  EXPECT_EQ(runExporter({"--keep-going", "--sqlite", out / "k.sqlite", dir.path()}).exitCode, 90);
  EXPECT_TRUE(testing::fileExists(out / "k.sqlite"));
}

#ifndef _WIN32  // signals
// A run killed or stopped in the middle of its walk leaves the earlier
// database as it was. The run is held there by its standard error: with
// --keep-going every bad picture writes a line to it, and once the pipe is
// full the run waits for a reader. A killed run leaves its own file beside
// the database; a stopped one, let go on by reading the pipe, removes it.
TEST(ConsoleDatabase, KilledOrStoppedRunLeavesTheEarlierDatabase) {
  TempDir dir;
  for (int i = 0; i < 2000; ++i) writeFile(dir / (std::to_string(i) + std::string(100, 'x') + ".jpg"), "kein JPEG");
  for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir out;
    const std::string database = out / "k.sqlite";
    {
      TempDir small;
      writeFile(small / "alt.txt", "1");
      ASSERT_EQ(runExporter({"--sqlite", database, small.path()}).exitCode, 0);
    }
    const std::string earlier = readFile(database);
    ASSERT_FALSE(earlier.empty());

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = testing::startChild(
        {ORVELTA_EXPORT_EXE, "--keep-going", "--threads", "0", "--sqlite", database, dir.path()}, {},
        testing::toDescriptor(ends[1]));
    ASSERT_GT(pid, 0);
    close(ends[1]);
    // The first line says the walk is under way; 2000 lines of some 130
    // bytes are far more than a pipe holds, so it can't have ended.
    char c = 0;
    while (read(ends[0], &c, 1) == 1 && c != '\n') {
    }
    kill(pid, signal);
    // What is left of standard error, so that a stopped run gets on to its end.
    char rest[4096];
    while (read(ends[0], rest, sizeof rest) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(ends[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;

    EXPECT_EQ(readFile(database), earlier);
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
      const std::string name = entry.path().filename().string();
      if (signal == SIGKILL) {
        EXPECT_TRUE(name == "k.sqlite" || name.rfind("k.sqlite.tmp-", 0) == 0) << name;
      } else {
        EXPECT_EQ(name, "k.sqlite");
      }
    }
  }
}

// A stop that comes once the new database is in place comes after a whole
// run: the summary is printed, the exit status is 0 and the database stays
// the new one. The run is held there by its standard output, a pipe filled
// up beforehand, which it writes the summary into after the rename.
TEST(ConsoleDatabase, StopOnceTheDatabaseIsInPlaceEndsTheRunAsWhole) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir out;
    const std::string database = out / "k.sqlite";
    ASSERT_EQ(runExporter({"--sqlite", database, dir.path()}).exitCode, 0);
    struct stat earlier {};
    ASSERT_EQ(stat(database.c_str(), &earlier), 0);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    size_t filled = 0;
    for (const size_t block : {size_t{4096}, size_t{1}}) {
      const std::string bytes(block, 'f');
      while (write(ends[1], bytes.data(), block) == static_cast<ssize_t>(block)) filled += block;
    }
    ASSERT_EQ(fcntl(ends[1], F_SETFL, 0), 0);

    const pid_t pid = testing::startChild({ORVELTA_EXPORT_EXE, "--sqlite", database, dir.path()}, testing::toDescriptor(ends[1]),
                                          testing::toFile(out / "err"));
    ASSERT_GT(pid, 0);
    close(ends[1]);

    // The new database takes the earlier one's place; the summary can't
    // be written until the pipe is read.
    int status = 0;
    for (;;) {
      struct stat now {};
      if (stat(database.c_str(), &now) == 0 && now.st_ino != earlier.st_ino) break;
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run ended before its database was in place";
      usleep(1000);
    }
    ASSERT_EQ(kill(pid, signal), 0);
    std::string output;
    char block[4096];
    for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;) output.append(block, static_cast<size_t>(got));
    close(ends[0]);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GE(output.size(), filled);
    EXPECT_NE(output.substr(filled).find(" Dateien belegen "), std::string::npos) << output.substr(filled);
    // The second run reads the first one's catalogue: only the tables changed.
    EXPECT_EQ(readFile(out / "err"),
              "orvelta-export: Katalog: 0 Bilder übernommen, 0 gelesen; Dateien: 0 neu, 2 geändert, 0 entfallen\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"err", "k.sqlite"}));
  }
}
#endif

}  // namespace
}  // namespace orvelta
