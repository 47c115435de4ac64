/*
 * Serves stdio-like reads, seeks and text scans from blocks of the source that stay in memory.
 * Everything that takes bytes goes through blockAt, which finds the block for a position or loads
 * it, while the callers move position_ themselves. A null block means no more data, whether from
 * the end, a spent budget or a failed read.
 */
#include "prober/block_reader.h"

#include <cstdio>
#include <cstring>

namespace orvelta {

size_t BlockReader::read(void* out, size_t size, size_t count) {
  if (size == 0 || count == 0) return 0;
  // An item count whose bytes overflow can't be read whole anyway.
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  const uint64_t wanted = static_cast<uint64_t>(size) * count;
  uint64_t done = 0;
  auto* to = static_cast<uint8_t*>(out);
  while (done < wanted) {
    const Block* block = blockAt(position_);
    if (block == nullptr) break;
    const size_t at = static_cast<size_t>(position_ - block->start);
    // blockAt returns only a block that reaches past the position, so at least one byte is copied
    // and the loop moves on.
    const uint64_t have = block->data.size() - at;
    const size_t take = static_cast<size_t>(have < wanted - done ? have : wanted - done);
    std::memcpy(to + done, block->data.data() + at, take);
    done += take;
    position_ += take;
  }
  // A partial last item is copied and passed over but not counted: with 10 bytes left, 3 items of
  // 4 bytes return 2 and move the position by 10.
  return static_cast<size_t>(done / size);
}

int BlockReader::seek(int64_t offset, int whence) {
  uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = position_;
  } else if (whence == SEEK_END) {
    base = size_;
  } else if (whence != SEEK_SET) {
    return -1;
  }
  if (offset < 0) {
    // INT64_MIN has no positive counterpart in int64_t, so its magnitude is written out.
    const uint64_t back = offset == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-offset);
    if (back > base) return -1;
    position_ = base - back;
    return 0;
  }
  const uint64_t forward = static_cast<uint64_t>(offset);
  if (forward > static_cast<uint64_t>(INT64_MAX) - base) return -1;
  position_ = base + forward;
  return 0;
}

int BlockReader::getChar() {
  const Block* block = blockAt(position_);
  if (block == nullptr) return -1;
  // The bytes are unsigned, so 0xFF comes back as 255 and is not taken for the end.
  return block->data[static_cast<size_t>(position_++ - block->start)];
}

char* BlockReader::gets(char* out, int size) {
  if (size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    const int c = getChar();
    if (c < 0) break;
    out[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  out[n] = '\0';
  return n == 0 ? nullptr : out;
}

int BlockReader::scanOne(const char* format, void* value) {
  char text[32];
  int n = 0;
  int c = getChar();
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = getChar();
  while (c > ' ' && n < static_cast<int>(sizeof text) - 1) {
    text[n++] = static_cast<char>(c);
    c = getChar();
  }
  // As with fscanf, 0 means that something was there but did not match (here a control character),
  // -1 that the data ended first.
  if (c >= 0 && n == 0) return 0;
  if (n == 0) return -1;
  text[n] = '\0';
  return std::sscanf(text, format, value);
}

const BlockReader::Block* BlockReader::blockAt(uint64_t position) {
  if (position >= size_) return nullptr;
  // Rounds down to the block's start: position 20000 lies in the block at 16384, at offset 3616.
  const uint64_t start = position / kBlockSize * kBlockSize;
  if (last_ != nullptr && last_->start == start && position - start < last_->data.size()) return last_;
  // A kept block shorter than its place is where the file ended before the
  // size it was told: what lies past it is not read again.
  for (const Block& block : blocks_) {
    if (block.start == start) return position - start < block.data.size() ? last_ = &block : nullptr;
  }
  if (blocksLeft_ == 0 || failed_) return nullptr;
  // Counted before the read, so a failed attempt uses up budget too.
  --blocksLeft_;
  Block block;
  block.start = start;
  const uint64_t left = size_ - start;
  block.data.resize(static_cast<size_t>(left < kBlockSize ? left : kBlockSize));
  size_t have = 0;
  if (!source_.seek(start)) {
    failed_ = true;
    return nullptr;
  }
  while (have < block.data.size()) {
    const int64_t got = source_.read(block.data.data() + have, block.data.size() - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  // Nothing read at all stops further loading for good; blocks already kept still serve. A partial
  // block is kept at its shorter length.
  if (have == 0) {
    failed_ = true;
    return nullptr;
  }
  block.data.resize(have);
  last_ = nullptr;  // the vector may move its blocks
  blocks_.push_back(std::move(block));
  if (position - start >= have) return nullptr;  // the file ended before `position`
  return last_ = &blocks_.back();
}

}  // namespace orvelta
