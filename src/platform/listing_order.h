#pragma once

#include <string_view>

namespace orvelta {

// The order in which a folder's entries are delivered: names compared with
// the ASCII letters folded to upper case, byte by byte as unsigned values;
// names equal when folded are ordered by their plain bytes.
bool listingNameLess(std::string_view a, std::string_view b);

}  // namespace orvelta
