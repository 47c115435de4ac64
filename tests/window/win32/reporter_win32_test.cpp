// The captions of a run as the Win32 window's reporter puts them in a title
// bar: which of them reach it, and what the title holds when the run ends.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "platform/text_win32.h"
#include "test_support.h"
#include "win32_test_support.h"
#include "window/win32/window_reporter_win32.h"

using namespace orvelta;
using namespace orvelta::testing;

namespace {

using Clock = WindowReporter::Clock;

// The run's clock: a file a millisecond, however often the reporter asks.
Clock::time_point runTime{};
Clock::time_point runClock() { return runTime; }

// Every title the window was given, in order: what reached the title bar.
std::vector<std::string> titlesSet;

LRESULT CALLBACK recordTitles(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) titlesSet.push_back(toUtf8(reinterpret_cast<const wchar_t*>(lParam)));
  return DefWindowProcW(window, message, wParam, lParam);
}

struct Caption {
  std::string text;
  Clock::time_point at;
};

// Hands the run's captions on to the window's reporter, each a millisecond
// after the one before, and keeps them with their times.
class OneFileAMillisecond final : public RunReporter {
 public:
  explicit OneFileAMillisecond(HWND window) : window_(window, &runClock) {}

  void setStatusCaption(std::string_view text, CaptionKind kind) override {
    runTime += std::chrono::milliseconds(1);
    captions.push_back({std::string(text), runTime});
    window_.setStatusCaption(text, kind);
  }
  void showMessage(std::string_view text) override { window_.showMessage(text); }
  void finish() { window_.finish(); }

  std::vector<Caption> captions;

 private:
  WindowReporter window_;
};

}  // namespace

TEST(Win32Reporter, TitleShowsTheFirstCaptionThenAtMostOneIn50MsAndEndsOnTheSummary) {
  TempDir folder;
  constexpr int kFiles = 300;
  for (int file = 0; file < kFiles; ++file) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", file);
    writeFile(folder / name, "12");
  }
  WNDCLASSW type{};
  type.lpfnWndProc = recordTitles;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"OrveltaTitleRecorder";
  ASSERT_NE(RegisterClassW(&type), 0);
  const HWND window = CreateWindowW(type.lpszClassName, L"Orvelta", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100, nullptr,
                                    nullptr, type.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  titlesSet.clear();

  TRunSettings settings;
  settings.StartPath = folder.path() + "\\";
  deriveTablePaths(settings);
  std::vector<Caption> captions;
  std::string atRunEnd;  // the summary is shown at once, not when the run ends
  {
    OneFileAMillisecond reporter(window);
    const TRunResult result = runExport(settings, systemPlatform(), readRegionalSettings(), reporter);
    EXPECT_EQ(result.State, 0);
    atRunEnd = textOf(window);
    reporter.finish();
    captions = reporter.captions;
  }
  const std::string title = textOf(window);
  DestroyWindow(window);
  UnregisterClassW(type.lpszClassName, type.hInstance);

  // A caption per file and table, then the summary.
  ASSERT_EQ(captions.size(), kFiles + 3u);
  const std::string summary = std::to_string(kFiles + 2) + " Dateien belegen " + std::to_string(2 * kFiles) + " Byte";
  ASSERT_EQ(captions.back().text, summary);
  ASSERT_FALSE(titlesSet.empty());
  EXPECT_EQ(titlesSet.front(), captions.front().text);
  EXPECT_EQ(titlesSet.back(), summary);
  EXPECT_EQ(atRunEnd, summary);
  EXPECT_EQ(title, summary);

  // Between the first and the summary: the run's captions in its order,
  // each the first to come 50 ms after the one shown before it.
  std::size_t next = 0;
  Clock::time_point lastShown{};
  for (std::size_t shown = 0; shown + 1 < titlesSet.size(); ++shown) {
    SCOPED_TRACE(titlesSet[shown]);
    while (next < captions.size() && captions[next].text != titlesSet[shown]) ++next;
    ASSERT_LT(next, captions.size()) << "not a caption of the run, or out of its order";
    if (shown > 0) {
      EXPECT_EQ(captions[next].at - lastShown, WindowReporter::kPushInterval);
    }
    lastShown = captions[next].at;
    ++next;
  }
  // 302 captions a millisecond apart before the summary: shown at 0, 50,
  // ..., 300 ms.
  EXPECT_EQ(titlesSet.size(), 7u + 1u);
}
