// window_run: one export started from the main window, for comparing the
// window's cost of a run with the console exporter's.
//
//   window_run [--rounds N] [--engine-only] START-FOLDER
//
// Starts the window as the program does, sets the start path, presses
// "Start" and quits; with --rounds it presses "Start" N times and prints the
// median time of a run in the window, and of the same run through the
// engine alone with a reporter that does nothing (--engine-only: only that),
// and the median over rounds of the one divided by the other in the same
// round, to standard error. Run it under the display it is meant for
// (xvfb-run, or QT_QPA_PLATFORM=offscreen).

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "platform/paths.h"
#include "platform/regional_settings.h"
#include "window/qt/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

class SilentReporter final : public orvelta::RunReporter {
 public:
  void setStatusCaption(std::string_view, orvelta::CaptionKind) override {}
  void showMessage(std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  orvelta::raiseOpenFileLimit();
  int rounds = 0;
  bool engineOnly = false;
  std::string start;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--engine-only") == 0) {
      engineOnly = true;
    } else {
      start = argv[i];
    }
  }
  if (start.empty()) {
    std::fprintf(stderr, "usage: window_run [--rounds N] [--engine-only] START-FOLDER\n");
    return 64;
  }

  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  orvelta::TForm1 form;
  form.LabeledEdit1->setText(QString::fromStdString(start));
  if (!engineOnly) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
  }
  form.RefreshPreview();
  const orvelta::TRunSettings settings = form.runSettings();
  const orvelta::TRegionalSettings regional = orvelta::readRegionalSettings();

  if (rounds <= 0) {
    if (engineOnly) {
      SilentReporter silent;
      return orvelta::runExport(settings, orvelta::systemPlatform(), regional, silent).State == 0 ? 0 : 1;
    }
    form.Button1->click();
    return 0;
  }

  std::vector<double> window;
  std::vector<double> engine;
  for (int round = 0; round < rounds; ++round) {
    // Alternate the order so that a drift of the machine favours neither.
    for (int turn = 0; turn < 2; ++turn) {
      const bool inWindow = (turn == 0) == (round % 2 == 0);
      if (inWindow && engineOnly) continue;
      const Clock::time_point began = Clock::now();
      if (inWindow) {
        form.Button1->click();
        window.push_back(secondsSince(began));
      } else {
        SilentReporter silent;
        orvelta::runExport(settings, orvelta::systemPlatform(), regional, silent);
        engine.push_back(secondsSince(began));
      }
    }
  }
  std::fprintf(stderr, "rounds %d  engine alone %.4f s", rounds, median(engine));
  if (!window.empty()) {
    std::vector<double> ratios;
    for (size_t i = 0; i < window.size(); ++i) ratios.push_back(window[i] / engine[i]);
    std::fprintf(stderr, "  window %.4f s  window/engine per round %.4f", median(window), median(ratios));
  }
  std::fprintf(stderr, "\n");
  return 0;
}
