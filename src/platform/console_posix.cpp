/*
 * Asks the system about the terminal; a SIGWINCH handler sets a flag that terminalResized() takes
 * and clears.
 */
#include "platform/console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace orvelta {
namespace {
std::atomic<bool> resized{false};
void onResize(int) { resized.store(true, std::memory_order_relaxed); }
}  // namespace

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void useUtf8Console() {}

int terminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void watchTerminalSize() {
  struct sigaction action {};
  action.sa_handler = onResize;
  sigemptyset(&action.sa_mask);
  // Without it, a resize could make a blocking read or write fail with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

// One atomic step, so a signal between reading and clearing isn't lost.
bool terminalResized() { return resized.exchange(false, std::memory_order_relaxed); }

}  // namespace orvelta
