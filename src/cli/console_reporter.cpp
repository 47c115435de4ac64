#include "cli/console_reporter.h"

#include "export/text.h"

namespace orvelta {

namespace {
constexpr auto kUpdateInterval = std::chrono::milliseconds(50);
constexpr size_t kMaxLineBytes = 160;

void writeText(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }
}  // namespace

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
    writeText(summary_, text);
    writeText(summary_, "\n");
    std::fflush(summary_);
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
  line_ += text;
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

}  // namespace orvelta
