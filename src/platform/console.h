#pragma once

#include <cstdio>

namespace orvelta {

// True when `stream` is connected to a terminal.
bool isTerminal(std::FILE* stream);

}  // namespace orvelta
