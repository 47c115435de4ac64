#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/console_text.h"
#include "export/run_reporter.h"

namespace orvelta {

// Shows a run on the console: progress as one line on `progress` (only
// when it is a terminal, at most about 20 times a second, cut to the
// terminal's width), the summary on `summary`, messages on `messages`.
// Names are shown through shownText(). The walk stops when a stop signal
// was caught (stopSignal()).
class ConsoleReporter final : public RunReporter {
 public:
  ConsoleReporter(std::FILE* summary, std::FILE* progress, std::FILE* messages, bool showProgress);
  ~ConsoleReporter() override;

  void setStatusCaption(std::string_view text, CaptionKind kind) override;
  void showMessage(std::string_view text) override;

  // Shows the picture's path, ": " and its message as the error box shows it.
  void pictureFailed(std::string_view path, std::string_view message) override;

  // Shows the table's path, ": " and the system's reason.
  void tableFailed(std::string_view path, std::string_view reason) override;

  bool stopRequested() override;

  // Names the folder the walk did not enter:
  // "PATH: Ordner ist ein eigener Vorfahre, übersprungen".
  void ownAncestorSkipped(std::string_view path) override;

  // Shows an error that ends the run, as the error box shows it.
  void showError(std::string_view message);

  // Shows, after a stopped run, that it was stopped by `signalName` after
  // `files` files and that the tables are incomplete; or, when the walk was
  // over (`tablesComplete`), that the database stayed the earlier one.
  void showStopped(std::string_view signalName, int64_t files, bool tablesComplete = false);

  // How many pictures could not be read.
  int64_t pictureErrors() const { return pictureErrors_; }

  // The error number of the first failed write of the summary, 0 when it
  // was written.
  int summaryError() const { return summaryError_; }

 private:
  void clearProgressLine();

  std::FILE* summary_;
  std::FILE* progress_;
  std::FILE* messages_;
  bool showProgress_;
  bool progressShown_ = false;
  int summaryError_ = 0;
  int64_t pictureErrors_ = 0;
  int64_t files_ = 0;
  int columns_ = 0;  // of the terminal progress goes to, 0 when unknown
  std::chrono::steady_clock::time_point nextUpdate_{};
  std::string line_;
};

}  // namespace orvelta
