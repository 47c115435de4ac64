/*
 * Gives names a total order, so sorting the same names has one possible result.
 */
#include "platform/listing_order.h"

#include <algorithm>

namespace orvelta {
namespace {

// Folding to upper case puts '_' (95) after the letters (65 to 90): "ab" precedes "a_".
inline unsigned char folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

}  // namespace

bool listingNameLess(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char fa = folded(a[i]);
    const unsigned char fb = folded(b[i]);
    if (fa != fb) return fa < fb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // std::string_view compares as unsigned char
}

}  // namespace orvelta
