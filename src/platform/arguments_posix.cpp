/*
 * Copies main()'s arguments byte for byte, without the first.
 */
#include "platform/arguments.h"

namespace orvelta {

std::vector<std::string> programArguments(int argc, char** argv) {
  // With argc 0, argv + 1 would lie past argv + argc.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace orvelta
