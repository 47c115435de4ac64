#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace orvelta {

// The rows of a table file on their way to the disk: each line ended by
// CR LF, written out in blocks of 64 KiB, a line longer than a block
// straight through. `write(data, size)` puts bytes on the disk and says
// whether it did; the table file keeps the failure's code.
class TableLineBuffer {
 public:
  static constexpr size_t kSize = 64 * 1024;

  TableLineBuffer() { bytes_.reserve(kSize); }

  template <typename Write>
  void add(std::string_view text, Write&& write) {
    if (bytes_.size() + text.size() + 2 > kSize) {
      if (!writeOut(write)) return;
      if (text.size() + 2 > kSize) {
        if (write(text.data(), text.size())) write("\r\n", 2);
        return;
      }
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back('\r');
    bytes_.push_back('\n');
  }

  // Writes out what is held; false when that failed (the bytes are dropped
  // either way: a table that could not be written stays failed).
  template <typename Write>
  bool writeOut(Write&& write) {
    if (bytes_.empty()) return true;
    const bool ok = write(bytes_.data(), bytes_.size());
    bytes_.clear();
    return ok;
  }

 private:
  std::vector<char> bytes_;
};

}  // namespace orvelta
