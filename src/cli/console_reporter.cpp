/*
 * Writes a run's progress, summary and messages to three streams, which may all be the same
 * terminal. The progress line ends without a line break and is overwritten in place, so every
 * other output erases it first through clearProgressLine(), which does nothing while none is
 * shown. Output is flushed at once, which keeps the streams in order on a shared terminal. The
 * count of failed pictures and the summary's first write error are kept for the caller to ask for
 * after the run.
 */
#include "cli/console_reporter.h"

#include <cerrno>

#include "export/messages.h"
#include "export/text/text.h"
#include "platform/console.h"
#include "platform/stop_signals.h"

namespace orvelta {

namespace {
constexpr auto kUpdateInterval = std::chrono::milliseconds(50);

// Writes by length, as a string_view need not end in a zero byte. The result is not looked at; the
// summary's failures are found through fflush and ferror.
void writeText(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

ConsoleReporter::ConsoleReporter(std::FILE* summary, std::FILE* progress, std::FILE* messages,
                                 bool showProgress)
    : summary_(summary), progress_(progress), messages_(messages), showProgress_(showProgress) {
  if (!showProgress_) return;
  watchTerminalSize();
  columns_ = terminalColumns(progress_);
}

// A progress line left standing would share its row with whatever the terminal shows next.
ConsoleReporter::~ConsoleReporter() { clearProgressLine(); }

void ConsoleReporter::clearProgressLine() {
  if (!progressShown_) return;
  // Back to the first column, then erase to the end of the row. One row is enough because
  // progressLine() never fills the last column.
  writeText(progress_, "\r\033[K");
  std::fflush(progress_);
  progressShown_ = false;
}

void ConsoleReporter::setStatusCaption(std::string_view text, CaptionKind kind) {
  if (kind == CaptionKind::summary) {
    clearProgressLine();
    // Cleared so that a number left by an earlier call is not taken for this write's. If the
    // stream reports an error and errno is still 0, EIO stands in.
    errno = 0;
    writeText(summary_, text);
    writeText(summary_, "\n");
    if ((std::fflush(summary_) != 0 || std::ferror(summary_) != 0) && summaryError_ == 0) {
      summaryError_ = errno != 0 ? errno : EIO;
    }
    return;
  }
  // Counted before either return below, so the number shown is right though most files never reach
  // the terminal.
  ++files_;
  if (!showProgress_) return;
  // One clock read per file costs a few nanoseconds; the terminal write is
  // what must not happen per file.
  const auto now = std::chrono::steady_clock::now();
  if (now < nextUpdate_) return;
  nextUpdate_ = now + kUpdateInterval;

  // The width is asked for again only after a resize, not at every update.
  if (terminalResized()) columns_ = terminalColumns(progress_);
  line_.assign("\r\033[K");
  line_ += progressLine(files_, text, columns_);
  writeText(progress_, line_);
  std::fflush(progress_);
  progressShown_ = true;
}

void ConsoleReporter::showMessage(std::string_view text) {
  clearProgressLine();
  // The message's CR LF line breaks become the console's own.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops the CR of a pair only: "a\r\nb" becomes "a\nb", a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  writeText(messages_, out);
  writeText(messages_, "\n");
  std::fflush(messages_);
}

void ConsoleReporter::pictureFailed(std::string_view path, std::string_view message) {
  ++pictureErrors_;
  // Off a terminal nothing else tells which file it was.
  clearProgressLine();
  std::string out;
  appendShownText(out, path);
  out += ": ";
  appendShownText(out, errorBoxText(std::string(message)));
  out += '\n';
  writeText(messages_, out);
  std::fflush(messages_);
}

void ConsoleReporter::tableFailed(std::string_view path, std::string_view reason) {
  clearProgressLine();
  std::string out;
  appendShownText(out, path);
  if (!reason.empty()) {
    out += ": ";
    appendShownText(out, reason);
  }
  out += '\n';
  writeText(messages_, out);
  std::fflush(messages_);
}

bool ConsoleReporter::stopRequested() { return stopSignal() != 0; }

void ConsoleReporter::showStopped(std::string_view signalName, int64_t files, bool tablesComplete) {
  clearProgressLine();
  std::string out = "orvelta-export: abgebrochen (";
  out.append(signalName);
  out += ") nach ";
  appendDecimal(out, files);
  // 1 gives "Datei", 0 and 2 give "Dateien".
  out += files == 1 ? " Datei" : " Dateien";
  out += tablesComplete ? "; die Tabellen sind vollständig, die Datenbank ist die vorige\n"
                        : "; die Tabellen sind unvollständig\n";
  writeText(messages_, out);
  std::fflush(messages_);
}

void ConsoleReporter::ownAncestorSkipped(std::string_view path) {
  clearProgressLine();
  std::string out;
  appendShownText(out, path);
  out += ": Ordner ist ein eigener Vorfahre, übersprungen\n";
  writeText(messages_, out);
  std::fflush(messages_);
}

void ConsoleReporter::showError(std::string_view message) {
  clearProgressLine();
  std::string out;
  // The line break is added after the control bytes were replaced, so the error takes exactly one
  // line.
  appendShownText(out, errorBoxText(std::string(message)));
  out += '\n';
  writeText(messages_, out);
  std::fflush(messages_);
}

}  // namespace orvelta
