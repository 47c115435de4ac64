#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace orvelta {
namespace {

// The numbers the C library gives these requests, so the exit statuses
// read as on POSIX: 128 + 2 for Ctrl-C and Ctrl-Break, 128 + 1 for a
// console that goes away.
constexpr int kInterrupt = 2;
constexpr int kBreak = 21;
constexpr int kHangUp = 1;

std::atomic<int> caught{0};

int exitStatus(int signal) { return 128 + (signal == kBreak ? kInterrupt : signal); }

// Runs on a thread of its own that Windows starts for each event.
BOOL WINAPI onControl(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT: signal = kInterrupt; break;
    case CTRL_BREAK_EVENT: signal = kBreak; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = kHangUp; break;
    default: return FALSE;
  }
  const int earlier = caught.exchange(signal);
  if (earlier != 0) TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitStatus(earlier)));
  // Windows ends the process once this returns from a closing event (or
  // a few seconds later): wait for the run to close its tables and end it.
  if (signal == kHangUp) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(onControl, TRUE); }

int stopSignal() { return caught.load(std::memory_order_relaxed); }

std::string stopSignalName(int signal) {
  switch (signal) {
    case kInterrupt: return "Strg+C";
    case kBreak: return "Strg+Pause";
    case kHangUp: return "Konsole geschlossen";
    default: return "Signal " + std::to_string(signal);
  }
}

void endByStopSignal(int signal) { ExitProcess(static_cast<UINT>(exitStatus(signal))); }

}  // namespace orvelta
