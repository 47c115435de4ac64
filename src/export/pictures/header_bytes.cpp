/*
 * Serves header fields from one kept block and refills it at the wanted offset on a miss. The
 * refill moves the source, spends the budget and records a read failure, after which no further
 * refill is tried. FieldCursor adds bounds and byte order on top, and its first failure sticks, so
 * a caller can read several fields and check ok() once.
 */
#include "export/pictures/header_bytes.h"

#include <cstring>

namespace orvelta {

bool HeaderBytes::fill(uint64_t offset, size_t size) {
  if (size > kBlockSize || readFailed_) return false;
  // Emptied before the source moves, so after a failed skip or seek no old bytes pass for those at
  // the new offset.
  blockStart_ = offset;
  blockSize_ = 0;
  if (offset != sourcePosition_) {
    // Forward by a skip, which every source can; back by a seek.
    const bool moved = offset > sourcePosition_ && sourcePosition_ != kUnknown ? source_.skip(offset - sourcePosition_) : source_.seek(offset);
    if (!moved) {
      readFailed_ = true;
      return false;
    }
    sourcePosition_ = offset;
  }
  // A block is filled whole, or to the end of the data, however few bytes
  // each read gives (a pipe, a share): what a header costs and where its
  // budget ends are then the same on every device.
  while (blockSize_ < kBlockSize) {
    if (blockSize_ >= size && sourcePosition_ >= length_) break;
    const uint64_t room = kBlockSize - blockSize_;
    const size_t want = static_cast<size_t>(budgetLeft_ < room ? budgetLeft_ : room);
    if (want == 0) break;
    const int64_t got = source_.read(block_ + blockSize_, want);
    if (got < 0) readFailed_ = true;
    if (got <= 0) break;
    blockSize_ += static_cast<size_t>(got);
    sourcePosition_ += static_cast<uint64_t>(got);
    budgetLeft_ -= static_cast<uint64_t>(got);
    bytesRead_ += static_cast<uint64_t>(got);
  }
  return blockSize_ >= size;
}

int64_t HeaderBytes::readSome(uint64_t offset, void* out, size_t size) {
  if (size == 0) return 0;
  if (!(offset >= blockStart_ && offset - blockStart_ < blockSize_)) {
    if (!fill(offset, 1)) return readFailed_ ? -1 : 0;
  }
  const size_t at = static_cast<size_t>(offset - blockStart_);
  const size_t count = size < blockSize_ - at ? size : blockSize_ - at;
  std::memcpy(out, block_ + at, count);
  return static_cast<int64_t>(count);
}

size_t HeaderBytes::start(const uint8_t*& bytes) {
  if (!(blockStart_ == 0 && blockSize_ > 0)) fill(0, 1);
  bytes = block_;
  // After an earlier read failure the refill returns at once and leaves blockStart_ alone, so a
  // block from elsewhere counts as 0 bytes.
  return blockStart_ == 0 ? blockSize_ : 0;
}

uint64_t FieldCursor::number(size_t size) {
  // The order matters: with end_ below position_ the unsigned difference would wrap to a huge
  // number and pass.
  if (!ok_ || size > 8 || end_ < position_ || end_ - position_ < size) {
    ok_ = false;
    return 0;
  }
  if (size == 0) {
    bytes_.countLookup();
    return 0;
  }
  const uint8_t* p = bytes_.view(position_, size);
  if (p == nullptr) {
    ok_ = false;
    return 0;
  }
  position_ += size;
  uint64_t value = 0;
  if (little_) {
    // From the last byte down: 34 12 gives 0x12, then 0x1234.
    for (size_t i = size; i-- > 0;) value = value << 8 | p[i];
  } else {
    for (size_t i = 0; i < size; ++i) value = value << 8 | p[i];
  }
  return value;
}

bool FieldCursor::bytes(void* out, size_t size) {
  if (!ok_ || end_ < position_ || end_ - position_ < size || size > HeaderBytes::kBlockSize) {
    ok_ = false;
    return false;
  }
  const uint8_t* p = bytes_.view(position_, size);
  if (p == nullptr) {
    ok_ = false;
    return false;
  }
  if (size != 0) std::memcpy(out, p, size);
  position_ += size;
  return true;
}

// Reads nothing, so data that end before the new position show only at the next read.
void FieldCursor::skip(uint64_t count) {
  if (!ok_ || end_ < position_ || end_ - position_ < count) {
    ok_ = false;
    return;
  }
  position_ += count;
}

}  // namespace orvelta
