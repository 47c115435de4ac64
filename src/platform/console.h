#pragma once

#include <cstdio>

namespace orvelta {

// True when `stream` is connected to a terminal.
bool isTerminal(std::FILE* stream);

// Has the console show the UTF-8 text the program writes: a Windows console
// shows an older code page unless told, and gets its own back when the
// program ends. Elsewhere there is nothing to do.
void useUtf8Console();

// The width in columns of the terminal `stream` is shown on, 0 when it
// can't be told.
int terminalColumns(std::FILE* stream);

// Has terminalResized() learn of a change of the terminal's size (POSIX:
// SIGWINCH). Call once, before the first terminalResized().
void watchTerminalSize();

// True when the terminal's size may have changed since the last call, so
// that terminalColumns() is worth asking again. Cheap. On Windows, which
// sends a console program no such signal, always true.
bool terminalResized();

}  // namespace orvelta
