// The console exporter as a Windows script sees it: arguments and names in
// any script, paths past 260 characters, names only the long form can
// spell, standard handles missing or full, tables other programs hold.

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_win32.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;
using testing::withoutCarriageReturns;

testing::ProgramResult runExporter(const std::vector<std::string>& args, const std::string& folder = "",
                                   const std::string& outPath = "") {
  testing::ProgramResult r = testing::runProgram(ORVELTA_EXPORT_EXE, args, folder, outPath);
  r.out = withoutCarriageReturns(r.out);
  r.err = withoutCarriageReturns(r.err);
  return r;
}

std::wstring wide(const std::string& path) {
  std::wstring out;
  EXPECT_TRUE(toWidePath(path, out)) << path;
  return out;
}

TEST(Win32ConsoleExporter, ArgumentsAndNamesInAnyScriptReachTheTablesAsUtf8) {
  TempDir dir;
  const std::string start = dir / "Fotos M\xc3\xbcller \xe6\x97\xa5\xe6\x9c\xac";  // Fotos Müller 日本
  writeFile(start + "\\Stra\xc3\x9f" "e.txt", "12");                            // Straße.txt
  writeFile(start + "\\K\xc3\xa4se.jpg", "kein JPEG");                          // Käse.jpg
  const auto r = runExporter({"--path-form", "absolute", "--keep-going", "--no-date", "--separator",
                              "\xc2\xa7", start});  // §
  EXPECT_EQ(r.exitCode, 90) << r.err;
  EXPECT_EQ(r.out, "4 Dateien belegen 11 Byte\n");
  EXPECT_EQ(r.err, start + "\\K\xc3\xa4se.jpg: JPEG error #52.\n");
  EXPECT_NE(readFile(start + "\\Fotos_Vemlo.txt")
                .find("\n" + start + "\\K\xc3\xa4se.jpg\xc2\xa7" + start + "\xc2\xa7jpg\xc2\xa7" "9\xc2\xa7" "0\xc2\xa7" "0\r\n"),
            std::string::npos);
}

TEST(Win32ConsoleExporter, RelativeStartFolderIsTakenFromTheCurrentFolder) {
  TempDir dir;
  writeFile(dir / "fotos/a/f1.txt", "");
  testing::makeFolders(dir / "woanders");
  const std::string here = dir / "woanders\\";
  const struct {
    const char* pathForm;
    std::string start;
    std::string firstRow;
  } cases[] = {
      {"absolute", "..\\fotos", here + "..\\fotos\\a\\f1.txt;" + here + "..\\fotos\\a"},
      {"absolute", ".\\..\\fotos\\", here + ".\\..\\fotos\\a\\f1.txt;" + here + ".\\..\\fotos\\a"},
      {"absolute", dir.path().substr(0, 2) + "..\\fotos", here + "..\\fotos\\a\\f1.txt;" + here + "..\\fotos\\a"},
      {"relative", "..\\fotos", "a\\f1.txt;a"},
      {"up", "../fotos", "..\\a\\f1.txt;..\\a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pathForm) + " " + c.start);
    const auto r = runExporter({"--path-form", c.pathForm, "--no-extension", "--no-size", "--no-dimensions",
                                "--no-date", c.start},
                               dir / "woanders");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string photos = readFile(dir / "fotos/Fotos_Vemlo.txt");
    EXPECT_EQ(photos.substr(0, photos.find("\r\n")), c.firstRow);
  }
}

// Names Windows' path rules would change (a trailing dot or blank) exist
// all the same; only the long form reaches them.
TEST(Win32ConsoleExporter, NamesOnlyTheLongFormCanSpellStayOneRowEach) {
  TempDir dir;
  const std::string longName = std::string(251, 'n') + ".jpg";  // 255 characters
  const std::string names[] = {"punkt.", "blank ", "semi;kolon.txt", longName};
  const auto longForm = [&](const std::string& name) {
    return wide(dir.path()).append(L"\\").append(std::wstring(name.begin(), name.end()));
  };
  for (const std::string& name : names) {
    const HANDLE file = CreateFileW(longForm(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
  }
  const auto r = runExporter({"--no-date", "--no-dimensions", dir.path()});
  for (const std::string& name : names) DeleteFileW(longForm(name).c_str());  // out of reach of the plain form
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"),
            "blank ;;;0\r\n"
            "Fotos_Vemlo.txt;;txt;0\r\n" +
                longName + ";;jpg;0\r\n"
                "punkt.;;;0\r\n"
                "semi;kolon.txt;;txt;0\r\n"
                "Serien_Vemlo.txt;;txt;0\r\n");
}

// Far past the 260 characters of a plain path. Wine looks up every level of
// a path again for each folder made and each one walked: there the tree is
// a quarter as deep, still 500 characters and more.
TEST(Win32ConsoleExporter, TreeThousandFoldersDeep) {
  TempDir dir;
  std::wstring path = wide(dir.path());
  std::string relative;
  const int depth = testing::underWine() ? 250 : 1000;
  for (int i = 0; i < depth; ++i) {
    path += L"\\d";
    relative += "d\\";
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << i << ": " << GetLastError();
  }
  const HANDLE file = CreateFileW((path + L"\\tief.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "1234", 4, &written, nullptr);
  CloseHandle(file);
  const auto r = runExporter({"--no-date", dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "3 Dateien belegen 4 Byte\n");
  EXPECT_NE(readFile(dir / "Fotos_Vemlo.txt")
                .find(relative + "tief.txt;" + relative.substr(0, relative.size() - 1) + ";txt;4;0;0\r\n"),
            std::string::npos);
}

// A table held by a program that shares only reading (as an editor may):
// the run can't create it and says so.
TEST(Win32ConsoleExporter, TableAnotherProgramHoldsExitsWithCreationError) {
  TempDir dir;
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "Fotos_Vemlo.txt", "offen\r\n");
  const HANDLE held = CreateFileW(wide(dir / "Fotos_Vemlo.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto r = runExporter({"--no-date", dir.path()});
  CloseHandle(held);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, (dir / "Fotos_Vemlo.txt") +
                       ": von einem anderen Lauf oder Programm gesperrt\nEin Fehler (1) ist aufgetreten !\n"
                       "Fehler beim Anlegen der Fotodatei !\n");
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), "offen\r\n");
}

const char* const kSmallPhotos = "a.txt;;txt;1;0;0\r\nFotos_Vemlo.txt;;txt;0;0;0\r\nSerien_Vemlo.txt;;txt;0;0;0\r\nx\\y.txt;x;txt;2;0;0\r\n";
const char* const kSmallSeries = "\r\nx\r\n";

void makeSmallTree(const TempDir& dir) {
  writeFile(dir / "a.txt", "1");
  writeFile(dir / "x/y.txt", "22");
}

// Standard output on a full disk (wine's Z:\dev\full): the tables are
// complete all the same, and a script learns that the summary did not reach
// it.
TEST(Win32ConsoleExporter, SummaryThatCannotBeWrittenExits74WithCompleteTables) {
  const HANDLE full = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no full device here (wine's Z:\\dev\\full)";
  CloseHandle(full);
  for (const bool help : {false, true}) {
    SCOPED_TRACE(help ? "--help" : "run");
    TempDir dir;
    makeSmallTree(dir);
    const auto r = runExporter(help ? std::vector<std::string>{"--help"} : std::vector<std::string>{"--no-date", dir.path()},
                               "", "Z:\\dev\\full");
    EXPECT_EQ(r.exitCode, 74);
    EXPECT_EQ(r.err.rfind("orvelta-export: Fehler beim Schreiben der Standardausgabe: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    if (!help) {
      EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), kSmallPhotos);
      EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), kSmallSeries);
    }
  }
}

// Started without standard handles (by a service or a scheduled task): the
// run writes its tables, and no table takes a standard stream's place.
TEST(Win32ConsoleExporter, MissingStandardHandlesNeverBecomeATable) {
  TempDir dir;
  makeSmallTree(dir);
  std::wstring line = L"\"" + wide(ORVELTA_EXPORT_EXE) + L"\" --no-date \"" + wide(dir.path()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three left empty
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                             &startup, &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), kSmallPhotos);
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), kSmallSeries);
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
