// orvelta-export: one export run without the window, for scripts, scheduled
// jobs and benchmarks.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/catalogue_target.h"
#include "cli/command_line.h"
#include "cli/console_reporter.h"
#include "export/export_run.h"
#include "export/messages.h"
#include "export/pictures/picture_probe.h"
#include "export/outputs/earlier_catalogue.h"
#include "export/outputs/sqlite_catalogue.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/regional_settings.h"
#include "platform/stop_signals.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitOsError = 71;
constexpr int kExitOutputError = 74;
constexpr int kExitPictureError = 90;

// A script reads the summary from standard output: one it did not get makes
// a run that succeeded fail. A run's own code stands.
int withOutputChecked(int status, int outputError) {
  if (outputError == 0 && std::fflush(stdout) != 0) outputError = errno != 0 ? errno : EIO;
  if (outputError == 0) return status;
  std::fprintf(stderr, "orvelta-export: Fehler beim Schreiben der Standardausgabe: %s\n",
               std::strerror(outputError));
  return status == 0 ? kExitOutputError : status;
}

// The catalogue's line on standard error after a run with --sqlite.
std::string catalogueCountsText(const orvelta::TReuseCounts& counts) {
  std::string text = "orvelta-export: Katalog: ";
  const auto add = [&text](int64_t value, const char* what) {
    text += std::to_string(value);
    text += what;
  };
  add(counts.Reused, " Bilder übernommen, ");
  add(counts.Probed, " gelesen; Dateien: ");
  add(counts.New, " neu, ");
  add(counts.Changed, " geändert, ");
  add(counts.Gone, " entfallen\n");
  return text;
}

int printed(const std::string& text) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  return withOutputChecked(0, written ? 0 : (errno != 0 ? errno : EIO));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvelta;
  // First of all: a closed standard output must not become a table.
  if (!makeStandardDescriptorsValid()) return kExitOsError;
  ignoreOutputSignals();
  std::setlocale(LC_ALL, "");
  raiseOpenFileLimit();
  useUtf8Console();

  const std::vector<std::string> args = programArguments(argc, argv);
  CommandLine commandLine = parseCommandLine(args, defaultStartPath());
  switch (commandLine.action) {
    case CommandLine::Action::help:
      return printed(usageText());
    case CommandLine::Action::version:
      return printed(versionText());
    case CommandLine::Action::usageError:
      std::fprintf(stderr, "orvelta-export: %s (--help zeigt die Optionen)\n",
                   shownText(commandLine.error).c_str());
      return kExitUsage;
    case CommandLine::Action::run:
      break;
  }

  // The tables show the same paths from wherever the exporter is started.
  TRunSettings& settings = commandLine.settings;
  std::string error;
  if (!prepareStartPath(settings, error)) {
    std::fprintf(stderr, "orvelta-export: der aktuelle Ordner ist nicht bestimmbar: %s\n", error.c_str());
    return kExitOsError;
  }

  if (!commandLine.sqlitePath.empty()) {
    if (const std::string problem = catalogueTargetProblem(commandLine.sqlitePath, settings); !problem.empty()) {
      std::fprintf(stderr, "orvelta-export: %s\n", shownText(problem).c_str());
      return kExitUsage;
    }
  }

  const TRegionalSettings regional = readRegionalSettings();
  ConsoleReporter reporter(stdout, stderr, stderr, isTerminal(stderr));
  // Ctrl-C and the like stop the walk on a whole row; the run then closes
  // both tables before the process ends as the signal asked.
  catchStopSignals();
  // The database goes into a file of its own until the run has succeeded:
  // whatever else becomes of the run, an earlier one stays as it was.
  // Pictures unchanged since the catalogue there was written take their
  // results from it; it is read while the run goes and replaced at its end.
  std::unique_ptr<EarlierCatalogue> earlier;
  std::unique_ptr<SqliteCatalogue> catalogue;
  if (!commandLine.sqlitePath.empty()) {
    if (!commandLine.full) {
      std::string why;
      earlier = EarlierCatalogue::open(commandLine.sqlitePath, settings, why);
      if (!why.empty()) {
        std::fprintf(stderr, "orvelta-export: %s: Katalog nicht genutzt, %s; alle Bilder werden gelesen\n",
                     shownText(commandLine.sqlitePath).c_str(), shownText(why).c_str());
      }
    }
    catalogue = std::make_unique<SqliteCatalogue>(commandLine.sqlitePath, settings, ORVELTA_VERSION,
                                                  earlier != nullptr ? commandLine.sqlitePath : std::string());
  }
  int status = 0;
  TRunResult result;
  bool endedOnError = false;  // an error ended the run before its end
  try {
    result = runExport(settings, systemPlatform(), regional, reporter, catalogue.get(), earlier.get());
    status = result.State;
    if (earlier != nullptr && earlier->readFailed()) {
      std::fprintf(stderr, "orvelta-export: %s: Katalog teilweise nicht lesbar; diese Bilder wurden gelesen\n",
                   shownText(commandLine.sqlitePath).c_str());
    }
    // Said only of a run that read a catalogue: the first one's figures
    // would say nothing.
    if (earlier != nullptr && !result.Stopped && status != kRowSinkFailed) {
      std::fputs(catalogueCountsText(result.Reuse).c_str(), stderr);
    }
    if (status == kRowSinkFailed) {
      std::fprintf(stderr, "orvelta-export: %s: %s\n", shownText(commandLine.sqlitePath).c_str(),
                   catalogue->error().c_str());
    }
    if (status == 0 && reporter.pictureErrors() > 0) status = kExitPictureError;
  } catch (const PictureError& failure) {
    // A picture's error was shown with its path where the walk met it. Any
    // other (a folder the walk can't open) names its folder itself; with
    // --keep-going no picture's error ends the run.
    if (settings.KeepGoing || reporter.pictureErrors() == 0) reporter.showError(failure.what());
    status = kExitPictureError;
    endedOnError = true;
  }
  // A stop the run did not see came after its end: the tables are whole,
  // the database is in place, and the run ends as it would have. One that
  // cut a run short ends the process by the signal.
  if (const int signal = stopSignal(); signal != 0 && (result.Stopped || endedOnError)) {
    if (result.Stopped) reporter.showStopped(stopSignalName(signal), result.FileCount, result.SinkStopped);
    // Ending by the signal runs no destructor: the unfinished database's
    // file goes first.
    catalogue.reset();
    endByStopSignal(signal);
  }
  return withOutputChecked(status, reporter.summaryError());
}
