#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace orvelta {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

void onStopSignal(int signal) {
  caught.store(signal, std::memory_order_relaxed);
  // From now on the next one ends the process at once, whatever it is
  // doing. sigaction may be called here; the three are blocked meanwhile.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int s : kStopSignals) sigaction(s, &fallback, nullptr);
}

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : kStopSignals) sigaddset(&action.sa_mask, s);
  // Restarted: a worker's read or the walk's write goes on, the walk itself
  // looks at the flag between entries.
  action.sa_flags = SA_RESTART;
  for (const int s : kStopSignals) {
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

int stopSignal() { return caught.load(std::memory_order_relaxed); }

std::string stopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "Signal " + std::to_string(signal);
  }
}

void endByStopSignal(int signal) {
  // Dying of the signal, not exiting with 128 + n, tells a shell that runs
  // the program in a script that the user asked to stop: it stops the
  // script as well.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace orvelta
