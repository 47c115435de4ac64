#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/pictures/byte_source.h"

namespace orvelta {

// A file read in blocks that are kept, as the raw library reads one: its
// open makes hundreds of small reads and seeks, back and forth over the
// header, its IFDs and maker notes, and a block each would be a round trip
// each on a share. Blocks are read once, kept while the reader lives and
// counted against `budget` bytes; once it is spent the data count as ended.
// The position behaves as a stdio file's: a seek past the end is allowed
// and kept, tell gives it back, and reads there give nothing.
class BlockReader {
 public:
  static constexpr size_t kBlockSize = 16384;

  BlockReader(ByteSource& source, uint64_t size, uint64_t budget)
      : source_(source), size_(size), blocksLeft_(budget / kBlockSize) {}

  // Reads up to `size` x `count` bytes; returns the whole items read.
  size_t read(void* out, size_t size, size_t count);
  // 0, or -1 (the position unchanged) for a target before the start or an
  // unknown `whence`.
  int seek(int64_t offset, int whence);
  int64_t tell() const { return static_cast<int64_t>(position_); }
  int64_t size() const { return static_cast<int64_t>(size_); }
  // The next byte, or -1 at the end.
  int getChar();
  // Up to `size` - 1 bytes, to and with a line end; null when none was read.
  char* gets(char* out, int size);
  // One number or word, as fscanf reads it with `format`.
  int scanOne(const char* format, void* value);
  bool atEnd() const { return position_ >= size_; }

  uint64_t blocksRead() const { return blocks_.size(); }

 private:
  struct Block {
    uint64_t start = 0;
    std::vector<uint8_t> data;
  };

  const Block* blockAt(uint64_t position);

  ByteSource& source_;
  uint64_t size_;
  uint64_t blocksLeft_;
  uint64_t position_ = 0;
  bool failed_ = false;
  std::vector<Block> blocks_;
  const Block* last_ = nullptr;
};

}  // namespace orvelta
