#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "export/run_reporter.h"

namespace orvelta {

// Shows a run on the console: progress as one line on `progress` (only
// when it is a terminal, at most about 20 times a second), the summary on
// `summary`, messages on `messages`.
class ConsoleReporter final : public RunReporter {
 public:
  ConsoleReporter(std::FILE* summary, std::FILE* progress, std::FILE* messages, bool showProgress);
  ~ConsoleReporter() override;

  void setStatusCaption(std::string_view text, CaptionKind kind) override;
  void showMessage(std::string_view text) override;

 private:
  void clearProgressLine();

  std::FILE* summary_;
  std::FILE* progress_;
  std::FILE* messages_;
  bool showProgress_;
  bool progressShown_ = false;
  int64_t files_ = 0;
  std::chrono::steady_clock::time_point nextUpdate_{};
  std::string line_;
};

}  // namespace orvelta
