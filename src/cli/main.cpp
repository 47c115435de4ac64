// orvelta-export: one export run without the window, for scripts, scheduled
// jobs and benchmarks.

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_reporter.h"
#include "export/export_run.h"
#include "export/messages.h"
#include "export/picture_probe.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/regional_settings.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitPictureError = 90;

}  // namespace

int main(int argc, char** argv) {
  using namespace orvelta;
  std::setlocale(LC_ALL, "");
  raiseOpenFileLimit();

  const std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine commandLine = parseCommandLine(args, defaultStartPath());
  switch (commandLine.action) {
    case CommandLine::Action::help:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::usageError:
      std::fprintf(stderr, "orvelta-export: %s (--help zeigt die Optionen)\n", commandLine.error.c_str());
      return kExitUsage;
    case CommandLine::Action::run:
      break;
  }

  const TRegionalSettings regional = readRegionalSettings();
  ConsoleReporter reporter(stdout, stderr, stderr, isTerminal(stderr));
  try {
    const TRunResult result = runExport(commandLine.settings, systemPlatform(), regional, reporter);
    return result.State;
  } catch (const PictureError& error) {
    reporter.showMessage(errorBoxText(error.what()));
    return kExitPictureError;
  }
}
