// Export runs started from the Win32 window as a user starts them: the
// settings the controls hand the run, the caption and the boxes of a run,
// input and closing during a run, and the ways the program ends.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "picture_fixtures.h"
#include "platform/table_file.h"
#include "test_support.h"
#include "win32_test_support.h"

using namespace orvelta;
using namespace orvelta::testing;

namespace {

const std::size_t kBitmapSize = makeBitmap(40, 2, 3).size();

// A tiny photo tree: a file in the start folder, a bitmap of 2 x 3 pixels
// in a sub-folder.
void makeTree(const TempDir& folder) {
  writeFile(folder / "eins.txt", "12345");
  writeFile(folder / "Ordner/zwei.bmp", makeBitmap(40, 2, 3));
  setModificationTime(folder / "eins.txt", 1118232000);
  setModificationTime(folder / "Ordner/zwei.bmp", 1118232000);
}

struct Tables {
  std::string photos;
  std::string series;
  bool operator==(const Tables&) const = default;
};

// The rows of `table` without the tables' own, whose size and date are
// those of the moment the run met them.
std::string withoutTableRows(const std::string& table) {
  std::string rows;
  std::size_t at = 0;
  while (at < table.size()) {
    std::size_t end = table.find('\n', at);
    end = end == std::string::npos ? table.size() : end + 1;
    const std::string row = table.substr(at, end - at);
    if (row.find("_Vemlo.txt") == std::string::npos) rows += row;
    at = end;
  }
  return rows;
}

Tables tablesIn(const TempDir& folder) {
  return {withoutTableRows(readFile(folder / "Fotos_Vemlo.txt")), readFile(folder / "Serien_Vemlo.txt")};
}

class NoReport final : public RunReporter {
 public:
  void setStatusCaption(std::string_view, CaptionKind) override {}
  void showMessage(std::string_view) override {}
};

// The tables a run with `settings` writes into `folder`, made by the engine
// itself: what the window's run must write for the same options.
Tables engineTables(const TempDir& folder, TRunSettings settings) {
  settings.StartPath = folder.path() + "\\";
  deriveTablePaths(settings);
  NoReport report;
  runExport(settings, systemPlatform(), readRegionalSettings(), report);
  return tablesIn(folder);
}

// Types `path` into the start path field, then clicks "Start", which leaves
// the field first.
void startRunIn(TForm1& form, const std::string& path) {
  SetFocus(form.LabeledEdit1.Edit);
  std::wstring wide(path.begin(), path.end());
  SetWindowTextW(form.LabeledEdit1.Edit, wide.c_str());
  SendMessageW(form.Button1, BM_CLICK, 0, 0);
  pumpMessages(form);
}

void click(HWND control) { SendMessageW(control, BM_CLICK, 0, 0); }

bool isSummary(const std::string& title) { return title.find(" Dateien belegen ") != std::string::npos; }

struct SettingCase {
  const char* name;
  std::function<void(TForm1&)> act;      // what the user does before "Start"
  std::function<void(TRunSettings&)> expect;  // what the run should then be given
};

class Win32Run : public ::testing::Test {
 protected:
  void SetUp() override {
    form.Show();
    pumpMessages(form);
  }
  TForm1 form;
};

TEST_F(Win32Run, EverySettingOfTheControlsReachesTheRun) {
  const std::vector<SettingCase> cases = {
      {"defaults", [](TForm1&) {}, [](TRunSettings&) {}},
      {"absolute paths", [](TForm1& f) { click(f.RadioGroup1.Items[0]); },
       [](TRunSettings& s) { s.PathMode = pmAbsolute; }},
      {"one level up", [](TForm1& f) { click(f.RadioGroup1.Items[2]); },
       [](TRunSettings& s) { s.PathMode = pmRelativeUp; }},
      {"two levels up", [](TForm1& f) { click(f.RadioGroup1.Items[3]); },
       [](TRunSettings& s) { s.PathMode = pmRelativeUpUp; }},
      {"quoted", [](TForm1& f) { click(f.CheckBox5); }, [](TRunSettings& s) { s.QuotePaths = true; }},
      {"no extension", [](TForm1& f) { click(f.CheckBox3); }, [](TRunSettings& s) { s.WithExtension = false; }},
      {"no size", [](TForm1& f) { click(f.CheckBox1); }, [](TRunSettings& s) { s.WithSize = false; }},
      {"no dimensions", [](TForm1& f) { click(f.CheckBox2); }, [](TRunSettings& s) { s.WithDimensions = false; }},
      {"no date", [](TForm1& f) { click(f.CheckBox4); }, [](TRunSettings& s) { s.WithDate = false; }},
      {"separator typed",
       [](TForm1& f) {
         SetFocus(f.LabeledEdit4.Edit);
         SendMessageW(f.LabeledEdit4.Edit, EM_SETSEL, 1, 1);
         typeText(f, "|");
       },
       [](TRunSettings& s) { s.Separator = "|"; }},
      {"all changed",
       [](TForm1& f) {
         click(f.RadioGroup1.Items[0]);
         for (HWND box : {f.CheckBox1, f.CheckBox2, f.CheckBox3, f.CheckBox4, f.CheckBox5}) click(box);
       },
       [](TRunSettings& s) {
         s.PathMode = pmAbsolute;
         s.QuotePaths = true;
         s.WithExtension = s.WithSize = s.WithDimensions = s.WithDate = false;
       }},
  };
  TempDir folder;
  makeTree(folder);
  const Tables defaults = engineTables(folder, TRunSettings{});
  // The date column follows the regional settings; the rest is fixed.
  ASSERT_EQ(defaults.photos.rfind("eins.txt;;txt;5;0;0;", 0), 0u) << defaults.photos;
  ASSERT_NE(defaults.photos.find("\r\nOrdner\\zwei.bmp;Ordner;bmp;" + std::to_string(kBitmapSize) + ";2;3;"),
            std::string::npos)
      << defaults.photos;
  ASSERT_EQ(defaults.series, "\r\nOrdner\r\n\r\n");  // the start folder again for Serien_Vemlo.txt
  for (const SettingCase& setting : cases) {
    SCOPED_TRACE(setting.name);
    TRunSettings expected;
    setting.expect(expected);
    const Tables wanted = engineTables(folder, expected);
    if (std::string(setting.name) != "defaults") {
      EXPECT_NE(wanted, defaults);  // the setting shows in the rows
    }

    TForm1 window;
    window.Show();
    pumpMessages(window);
    setting.act(window);
    startRunIn(window, folder.path());
    EXPECT_EQ(tablesIn(folder), wanted);
    // The two tables count too, empty when the walk meets them.
    EXPECT_EQ(textOf(window.Handle), "4 Dateien belegen " + std::to_string(5 + kBitmapSize) + " Byte");
    EXPECT_FALSE(window.running());
  }
}

TEST_F(Win32Run, StartPathIsTakenAsLeftAndARelativeOneFromTheCurrentFolder) {
  TempDir parent;
  makeTree(parent);
  makeFolders(parent / "neu");
  writeFile(parent / "neu/x.txt", "xy");
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  std::wstring wideParent(parent.path().begin(), parent.path().end());
  ASSERT_TRUE(SetCurrentDirectoryW(wideParent.c_str()));
  startRunIn(form, "neu");
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(textOf(form.LabeledEdit1.Edit), "neu\\");
  const std::string photos = readFile(parent / "neu/Fotos_Vemlo.txt");
  EXPECT_NE(photos.find("x.txt;;txt;2;"), std::string::npos) << photos;
  EXPECT_TRUE(fileExists(parent / "neu/Serien_Vemlo.txt"));
  EXPECT_FALSE(fileExists(parent / "Fotos_Vemlo.txt"));
  EXPECT_TRUE(isSummary(textOf(form.Handle))) << textOf(form.Handle);
}

TEST_F(Win32Run, AfterARunOnlyAChangedOptionPutsTheTitleBack) {
  TempDir folder;
  makeTree(folder);
  startRunIn(form, folder.path());
  const std::string summary = textOf(form.Handle);
  ASSERT_TRUE(isSummary(summary)) << summary;
  click(form.RadioGroup1.Items[1]);  // already selected
  EXPECT_EQ(textOf(form.Handle), summary);
  click(form.RadioGroup1.Items[2]);
  EXPECT_EQ(textOf(form.Handle), "Orvelta");
}

// Wraps the real file system; while a run lists a folder and when it closes
// its tables, it does what a user might do at that moment. Only on the
// window's thread: the read-ahead lists folders on threads of its own.
class MeddlingPlatform final : public ExportPlatform {
 public:
  std::function<void()> whileWalking;
  std::function<void()> whileClosing;
  int tablesMade = 0;
  const DWORD windowThread = GetCurrentThreadId();

  std::unique_ptr<DirListing> openListing(const std::string& path) override {
    if (whileWalking && GetCurrentThreadId() == windowThread) whileWalking();
    return systemPlatform().openListing(path);
  }
  std::unique_ptr<TableFile> newTableFile() override {
    ++tablesMade;
    return std::make_unique<Table>(systemPlatform().newTableFile(), *this);
  }

 private:
  class Table final : public TableFile {
   public:
    Table(std::unique_ptr<TableFile> file, MeddlingPlatform& owner) : file_(std::move(file)), owner_(owner) {}
    void create(const std::string& path) override { file_->create(path); }
    void openAppend(const std::string& path) override { file_->openAppend(path); }
    void writeLine(std::string_view text) override { file_->writeLine(text); }
    void flush() override { file_->flush(); }
    void close() override {
      file_->close();
      if (owner_.whileClosing) owner_.whileClosing();
    }
    int takeIoResult() override { return file_->takeIoResult(); }

   private:
    std::unique_ptr<TableFile> file_;
    MeddlingPlatform& owner_;
  };
};

void postClick(HWND control) {
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

void postKey(HWND control, WPARAM key) {
  PostMessageW(control, WM_KEYDOWN, key, 1);
  PostMessageW(control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

TEST(Win32RunInput, InputMadeDuringARunIsDroppedAndClosingIsRefused) {
  TempDir folder;
  makeTree(folder);
  MeddlingPlatform platform;
  TForm1 form(platform);
  form.Show();
  pumpMessages(form);
  bool closedDuringRun = false;
  // Space on "Start", a click on the quote box, Alt+F4 and the close box:
  // some are handed over while the run lasts, the last ones after it.
  const auto meddle = [&form, &platform, &closedDuringRun] {
    if (platform.tablesMade > 2) return;  // a second run: the first one's input got through
    postKey(form.Button1, VK_SPACE);
    postClick(form.CheckBox5);
    PostMessageW(form.Button1, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(1 | (1 << 29)));
    PostMessageW(form.Handle, WM_NCLBUTTONDOWN, HTCLOSE, 0);
    PostMessageW(form.Handle, WM_LBUTTONUP, 0, 0);  // ends the close box's tracking if it began
    SendMessageW(form.Handle, WM_CLOSE, 0, 0);
    closedDuringRun = closedDuringRun || form.Handle == nullptr;
  };
  platform.whileWalking = meddle;
  platform.whileClosing = meddle;
  startRunIn(form, folder.path());
  pumpMessages(form);

  EXPECT_FALSE(closedDuringRun);
  ASSERT_NE(form.Handle, nullptr);
  EXPECT_EQ(platform.tablesMade, 2);  // one run
  EXPECT_EQ(SendMessageW(form.CheckBox5, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(isSummary(textOf(form.Handle))) << textOf(form.Handle);
  MSG quit;
  EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));

  // Input made after the run is taken.
  platform.whileWalking = nullptr;
  platform.whileClosing = nullptr;
  const DWORD ended = GetTickCount();
  while (GetTickCount() == ended) Sleep(1);
  postClick(form.CheckBox5);
  pumpMessages(form);
  EXPECT_EQ(SendMessageW(form.CheckBox5, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(textOf(form.Handle), "Orvelta");
}

TEST_F(Win32Run, FailedRunShowsTheNumberedBoxWithoutIconOverItsLastCaption) {
  TempDir folder;
  BoxCloser closer;
  startRunIn(form, folder / "fehlt");
  const std::vector<SeenBox> boxes = closer.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Ein Fehler (1) ist aufgetreten !\r\nFehler beim Anlegen der Fotodatei !");
  EXPECT_EQ(boxes[0].title, "window_win32_tests");
  EXPECT_FALSE(boxes[0].icon);
  EXPECT_FALSE(form.running());
}

TEST_F(Win32Run, PictureThatCantBeReadEndsTheRunInTheErrorBoxWithItsPathInTheCaption) {
  TempDir folder;
  writeFile(folder / "a.txt", "1");
  writeFile(folder / "kaputt.jpg", "\xFF\xD8\xFF\xE0 nicht mehr");
  BoxCloser closer;
  startRunIn(form, folder.path());
  const std::vector<SeenBox> boxes = closer.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].icon);
  EXPECT_EQ(boxes[0].title, "window_win32_tests");
  EXPECT_EQ(boxes[0].text.rfind("JPEG error #", 0), 0u) << boxes[0].text;
  EXPECT_EQ(boxes[0].text.back(), '.');
  EXPECT_EQ(textOf(form.Handle), folder.path() + "\\kaputt.jpg");
  EXPECT_FALSE(form.running());
  // The rows written before it stay, and the window goes on.
  EXPECT_NE(readFile(folder / "Fotos_Vemlo.txt").find("a.txt"), std::string::npos);
  click(form.CheckBox4);
  EXPECT_EQ(textOf(form.Handle), "Orvelta");
}

struct EndCase {
  const char* name;
  std::function<void(TForm1&)> end;
};

TEST(Win32End, BeendenTheCloseBoxAndAltF4EndTheMessageLoopWithZero) {
  const std::vector<EndCase> cases = {
      {"Beenden", [](TForm1& f) { click(f.Button2); }},
      {"Enter on Beenden",
       [](TForm1& f) {
         SetFocus(f.Button2);
         pressKey(f, VK_RETURN);
       }},
      {"close box", [](TForm1& f) { SendMessageW(f.Handle, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Alt+F4",
       [](TForm1& f) {
         PostMessageW(GetFocus(), WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(1 | (1 << 29)));
         pumpMessages(f);
       }},
  };
  for (const EndCase& ending : cases) {
    SCOPED_TRACE(ending.name);
    TForm1 form;
    form.Show();
    pumpMessages(form);
    ending.end(form);
    pumpMessages(form);
    EXPECT_EQ(form.Handle, nullptr);
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(form.runMessageLoop(), 0);
  }
}

}  // namespace
