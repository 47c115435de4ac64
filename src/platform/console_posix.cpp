#include "platform/console.h"

#include <unistd.h>

namespace orvelta {

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void useUtf8Console() {}

}  // namespace orvelta
