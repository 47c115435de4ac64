#include "cli/console_reporter.h"

#include <cerrno>

#include "export/messages.h"
#include "export/text.h"

namespace orvelta {

namespace {
constexpr auto kUpdateInterval = std::chrono::milliseconds(50);
constexpr size_t kMaxLineBytes = 160;

void writeText(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

bool isControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

void appendShownText(std::string& out, std::string_view text) {
  const size_t start = out.size();
  out.append(text);
  for (size_t i = start; i < out.size(); ++i) {
    if (isControlByte(out[i])) out[i] = '?';
  }
}
}  // namespace

std::string shownText(std::string_view text) {
  std::string out;
  appendShownText(out, text);
  return out;
}

ConsoleReporter::ConsoleReporter(std::FILE* summary, std::FILE* progress, std::FILE* messages,
                                 bool showProgress)
    : summary_(summary), progress_(progress), messages_(messages), showProgress_(showProgress) {}

ConsoleReporter::~ConsoleReporter() { clearProgressLine(); }

void ConsoleReporter::clearProgressLine() {
  if (!progressShown_) return;
  writeText(progress_, "\r\033[K");
  std::fflush(progress_);
  progressShown_ = false;
}

void ConsoleReporter::setStatusCaption(std::string_view text, CaptionKind kind) {
  if (kind == CaptionKind::summary) {
    clearProgressLine();
    errno = 0;
    writeText(summary_, text);
    writeText(summary_, "\n");
    if ((std::fflush(summary_) != 0 || std::ferror(summary_) != 0) && summaryError_ == 0) {
      summaryError_ = errno != 0 ? errno : EIO;
    }
    return;
  }
  ++files_;
  if (!showProgress_) return;
  // One clock read per file costs a few nanoseconds; the terminal write is
  // what must not happen per file.
  const auto now = std::chrono::steady_clock::now();
  if (now < nextUpdate_) return;
  nextUpdate_ = now + kUpdateInterval;

  line_.assign("\r\033[K");
  appendDecimal(line_, files_);
  line_ += ": ";
  // Keep the line on one terminal row: show the end of a long path.
  if (text.size() > kMaxLineBytes) {
    line_ += "...";
    size_t cut = text.size() - kMaxLineBytes;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    text.remove_prefix(cut);
  }
  appendShownText(line_, text);
  writeText(progress_, line_);
  std::fflush(progress_);
  progressShown_ = true;
}

void ConsoleReporter::showMessage(std::string_view text) {
  clearProgressLine();
  // The message's CR LF line breaks become the console's own.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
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
  appendShownText(out, errorBoxText(std::string(message)));
  out += '\n';
  writeText(messages_, out);
  std::fflush(messages_);
}

}  // namespace orvelta
