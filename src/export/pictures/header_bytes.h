#pragma once

#include <cstddef>
#include <cstdint>

#include "export/pictures/byte_source.h"

namespace orvelta {

// What one header may cost a reader of the formats other than JPEG and BMP,
// as the JPEG probe's budget: beyond it the data count as ended.
inline constexpr uint64_t kHeaderReadBudget = uint64_t{1} << 20;

// Positioned reads over a picture's bytes for the header readers whose
// fields are found through offsets (TIFF's IFDs, HEIF's boxes): one block
// is kept, so fields close together cost one read, and a field elsewhere
// costs a read there, never the bytes in between. Every byte read counts
// against the budget; once it is spent, or the data end, reads fail.
class HeaderBytes {
 public:
  static constexpr size_t kBlockSize = 4096;

  // `source` is at its start; with `anywhere` set it may be anywhere, and
  // the first read seeks. `length`, where known (the listed size of a
  // file), spares the read that would only find the end.
  explicit HeaderBytes(ByteSource& source, uint64_t budget = kHeaderReadBudget, bool anywhere = false,
                       uint64_t length = kUnknown)
      : source_(source), budgetLeft_(budget), length_(length), sourcePosition_(anywhere ? kUnknown : 0) {}
  HeaderBytes(const HeaderBytes&) = delete;
  HeaderBytes& operator=(const HeaderBytes&) = delete;

  // The `size` bytes (at most kBlockSize) at `offset`, valid until the next
  // call; nullptr when the data end before them, a read fails or the budget
  // is spent.
  const uint8_t* view(uint64_t offset, size_t size) {
    ++lookups_;
    if (offset >= blockStart_ && offset - blockStart_ <= blockSize_ &&
        size <= blockSize_ - (offset - blockStart_)) {
      return block_ + (offset - blockStart_);
    }
    return fill(offset, size) ? block_ : nullptr;
  }

  // Up to `size` bytes at `offset` into `out` (a stream's read): the count,
  // 0 at the end of the data or of the budget, -1 on a read error.
  int64_t readSome(uint64_t offset, void* out, size_t size);

  // The first bytes of the data, as many as the first block holds (up to
  // kBlockSize): what the signature table looks at.
  size_t start(const uint8_t*& bytes);

  // Another reader has moved the source: the next read seeks.
  void sourceMoved() { sourcePosition_ = kUnknown; }

  bool readFailed() const { return readFailed_; }
  uint64_t bytesRead() const { return bytesRead_; }

  // Fields looked up so far, empty ones too: the work a header cost beside
  // the bytes it read. A reader's loops must keep it in step with those.
  uint64_t lookups() const { return lookups_; }
  void countLookup() { ++lookups_; }

 private:
  bool fill(uint64_t offset, size_t size);

  static constexpr uint64_t kUnknown = UINT64_MAX;

  ByteSource& source_;
  uint64_t budgetLeft_;
  uint64_t length_;
  uint64_t bytesRead_ = 0;
  uint64_t lookups_ = 0;
  uint64_t sourcePosition_ = 0;  // where the source's next read starts
  uint64_t blockStart_ = 0;
  size_t blockSize_ = 0;
  bool readFailed_ = false;
  uint8_t block_[kBlockSize];
};

// Reads numbers and fields one after the other between two offsets, in
// either byte order; once a read fails, or would pass the end, every further
// one gives 0 and ok() turns false.
class FieldCursor {
 public:
  FieldCursor(HeaderBytes& bytes, uint64_t begin, uint64_t end, bool littleEndian = false)
      : bytes_(bytes), position_(begin), end_(end), little_(littleEndian) {}

  bool ok() const { return ok_; }
  uint64_t position() const { return position_; }
  uint64_t end() const { return end_; }
  uint64_t left() const { return ok_ && position_ < end_ ? end_ - position_ : 0; }

  uint64_t number(size_t size);  // an unsigned number of 0 to 8 bytes
  uint8_t u8() { return static_cast<uint8_t>(number(1)); }
  uint16_t u16() { return static_cast<uint16_t>(number(2)); }
  uint32_t u32() { return static_cast<uint32_t>(number(4)); }
  uint64_t u64() { return number(8); }
  uint32_t fourCc() {
    const bool little = little_;
    little_ = false;
    const uint32_t code = u32();
    little_ = little;
    return code;
  }
  bool bytes(void* out, size_t size);
  void skip(uint64_t count);
  void fail() { ok_ = false; }

 private:
  HeaderBytes& bytes_;
  uint64_t position_;
  uint64_t end_;
  bool little_;
  bool ok_ = true;
};

constexpr uint32_t fourCcOf(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// A byte stream over HeaderBytes from its start, for the JPEG reader when the
// signature table has already read the first block: that block is not read
// again, and the same budget holds.
class HeaderStream final : public ByteSource {
 public:
  explicit HeaderStream(HeaderBytes& bytes) : bytes_(bytes) {}
  int64_t read(void* buffer, size_t size) noexcept override {
    const int64_t got = bytes_.readSome(position_, buffer, size);
    if (got > 0) position_ += static_cast<uint64_t>(got);
    return got;
  }
  bool skip(uint64_t count) noexcept override {
    if (count > UINT64_MAX - position_) return false;
    position_ += count;
    return true;
  }
  bool seek(uint64_t position) noexcept override {
    position_ = position;
    return true;
  }

 private:
  HeaderBytes& bytes_;
  uint64_t position_ = 0;
};

}  // namespace orvelta
