#pragma once

#include <string>
#include <string_view>

namespace orvelta {

// Appends `field` as one CSV field: enclosed in double quotes, each double
// quote in it doubled, when `enclose` asks for it or when it holds the
// separator, a double quote, CR or LF; else as it is.
void appendCsvField(std::string& out, std::string_view field, std::string_view separator, bool enclose);

}  // namespace orvelta
