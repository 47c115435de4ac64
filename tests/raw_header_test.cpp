// Which first bytes count as a camera raw header: without one the raw
// library would size a file by its length alone.

#include <gtest/gtest.h>

#include <string>

#include "export/pictures/raw_size.h"

namespace orvelta {
namespace {

bool rawHeader(const std::string& bytes) {
  return hasRawHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(RawHeader, KnowsEachRawHeaderAndNothingElse) {
  using namespace std::string_literals;
  const std::string pad(40, 'x');
  const struct {
    std::string bytes;
    bool raw;
  } cases[] = {
      {"II*\0"s + pad, true},
      {"MM\0*"s + pad, true},
      {"IIRO"s + pad, true},
      {"IIRS"s + pad, true},
      {"MMOR"s + pad, true},
      {"IIU\0"s + pad, true},
      {"FUJIFILMCCD-RAW 0201"s + pad, true},
      {"\0MRM"s + pad, true},
      {"FOVb"s + pad, true},
      {"II\x1A\0\0\0HEAPCCDR"s + pad, true},
      {"\0\0\0\x18" "ftypcrx "s + pad, true},
      // Phase One's mark anywhere in the first 32 bytes, not later.
      {"IIII"s + pad, true},
      {std::string(20, 'x') + "IIII" + pad, true},
      {std::string(28, 'x') + "MMMM" + pad, true},
      {std::string(29, 'x') + "MMMM" + pad, false},
      {"\0\0\0\x18" "ftypheic"s + pad, false},
      {"II*"s, false},
      {"FUJIFILMCCD-RA"s, false},
      {"II\x1A\0\0\0HEAPCCD"s, false},
      {""s, false},
      {pad, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 32));
    EXPECT_EQ(rawHeader(c.bytes), c.raw);
  }
}

}  // namespace
}  // namespace orvelta
