#pragma once

#include <cstdio>

namespace orvelta {

// True when `stream` is connected to a terminal.
bool isTerminal(std::FILE* stream);

// Has the console show the UTF-8 text the program writes: a Windows console
// shows an older code page unless told, and gets its own back when the
// program ends. Elsewhere there is nothing to do.
void useUtf8Console();

}  // namespace orvelta
