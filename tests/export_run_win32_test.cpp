// Whole runs on Windows where Windows differs: a table another program
// holds, and the date column from the Windows locales.

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_run.h"
#include "platform/regional_settings.h"
#include "platform/text_win32.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

// Keeps message texts in the order they arrive so a test can compare them whole; captions are
// dropped.
class SilentReporter final : public RunReporter {
 public:
  void setStatusCaption(std::string_view, CaptionKind) override {}
  void showMessage(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;
};

// A failed conversion marks the test as failed but does not stop it: the caller still gets
// whatever is in out.
std::wstring wide(const std::string& path) {
  std::wstring out;
  EXPECT_TRUE(toWidePath(path, out)) << path;
  return out;
}

TEST(Win32ExportRun, SeriesTableAnotherProgramHoldsEmptiesPhotoTableThenReportsCodeTwo) {
  TempDir dir;
  writeFile(dir / "Fotos_Vemlo.txt", "alte Zeilen\r\n");
  writeFile(dir / "Serien_Vemlo.txt", "alt\r\n");
  // Sharing only FILE_SHARE_READ lets others read the table, but an open that asks for write
  // access fails with a sharing violation until the handle is closed.
  const HANDLE held = CreateFileW(wide(dir / "Serien_Vemlo.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SilentReporter reporter;
  const TRunResult result = runExport(defaultSettingsFor(dir.path()), systemPlatform(), testing::germanSettings(), reporter);
  CloseHandle(held);
  EXPECT_EQ(result.State, 2);
  // The photo table is emptied before the series table fails, so its old lines are lost while the
  // series table keeps its own.
  EXPECT_EQ(readFile(dir / "Fotos_Vemlo.txt"), "");
  EXPECT_EQ(readFile(dir / "Serien_Vemlo.txt"), "alt\r\n");
  EXPECT_EQ(reporter.messages, std::vector<std::string>{"Ein Fehler (2) ist aufgetreten !\r\nFehler beim Anlegen der Seriendatei !"});
}

// LOCALE_NOUSEROVERRIDE ignores formats the user has customised, so the expected text depends on
// the locale alone. The day of the week may stay unset, as GetDateFormatEx ignores it.
std::string asWindowsWritesIt(const wchar_t* locale, const SYSTEMTIME& time) {
  wchar_t date[128];
  wchar_t clock[128];
  GetDateFormatEx(locale, DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE, &time, nullptr, date, 128, nullptr);
  GetTimeFormatEx(locale, LOCALE_NOUSEROVERRIDE, &time, nullptr, clock, 128);
  return toUtf8(date) + " " + toUtf8(clock);
}

// The tests run in UTC: a file written at 2005-06-19 14:03:22 UTC shows
// that time, in the locale's own short date and time.
TEST(Win32ExportRun, GermanAndUsDatesFromTheirWindowsLocales) {
  TempDir dir;
  writeFile(dir / "2005/rom/a.txt", "xyz");
  // The second is even, so rounding down to two-second steps would still give 22.
  testing::setModificationTime(dir / "2005/rom/a.txt", 1119189802);
  SYSTEMTIME time{};
  time.wYear = 2005;
  time.wMonth = 6;
  time.wDay = 19;
  time.wHour = 14;
  time.wMinute = 3;
  time.wSecond = 22;
  for (const wchar_t* locale : {L"de-DE", L"en-US"}) {
    SCOPED_TRACE(toUtf8(locale));
    SilentReporter reporter;
    const TRunSettings settings = defaultSettingsFor(dir.path());
    const TRunResult result = runExport(settings, systemPlatform(), readRegionalSettings(toUtf8(locale)), reporter);
    ASSERT_EQ(result.State, 0);
    const std::string photos = readFile(settings.PhotoTablePath);
    // Only the first row is compared, without its line end. The 3 is the size of "xyz" in bytes,
    // and for de-DE the row ends in 19.06.2005 14:03:22.
    EXPECT_EQ(photos.substr(0, photos.find("\r\n")),
              "2005\\rom\\a.txt;2005\\rom;txt;3;0;0;" + asWindowsWritesIt(locale, time));
  }
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
