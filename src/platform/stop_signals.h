#pragma once

#include <string>

namespace orvelta {

// The requests to stop that a console program gets: Ctrl-C, a `kill`, the
// terminal going away (POSIX: SIGINT, SIGTERM, SIGHUP; Windows: Ctrl-C,
// Ctrl-Break and the console's closing). Caught from here on, so that a run
// can end on a whole row and close its tables; one that was ignored when
// the program started (`nohup`, a background job) stays ignored. A second
// request, of any kind, ends the process at once.
void catchStopSignals();

// The request caught, 0 while there was none. Cheap, from any thread.
int stopSignal();

// The request's name for a message ("SIGINT", on Windows "Strg+C").
std::string stopSignalName(int signal);

// Ends the process as the request does when nobody catches it: the shell
// sees the status 128 + the signal's number (130 for Ctrl-C, 143 for
// SIGTERM, 129 for SIGHUP; on Windows 130 for Ctrl-C and Ctrl-Break, 129
// for a closed console).
[[noreturn]] void endByStopSignal(int signal);

}  // namespace orvelta
