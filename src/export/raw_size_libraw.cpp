// Camera raw sizes through the raw library, built where it is installed.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <libraw.h>

#include "export/raw_size.h"

namespace orvelta {
namespace {

// The library's open makes hundreds of small reads and seeks, back and
// forth over the header, its IFDs and maker notes: a block each would be a
// round trip each on a share. Blocks are read once, kept for the open and
// counted against the budget; once it is spent the data count as ended.
class BlockStream final : public LibRaw_abstract_datastream {
 public:
  static constexpr size_t kBlockSize = 16384;

  BlockStream(ByteSource& source, uint64_t size, uint64_t budget)
      : source_(source), size_(size), blocksLeft_(budget / kBlockSize) {}

  int valid() override { return 1; }

  int read(void* out, size_t size, size_t count) override {
    if (size == 0 || count == 0) return 0;
    const uint64_t wanted = static_cast<uint64_t>(size) * count;
    uint64_t done = 0;
    auto* to = static_cast<uint8_t*>(out);
    while (done < wanted) {
      const Block* block = blockAt(position_);
      if (block == nullptr) break;
      const size_t at = static_cast<size_t>(position_ - block->start);
      const uint64_t have = block->data.size() - at;
      const size_t take = static_cast<size_t>(have < wanted - done ? have : wanted - done);
      std::memcpy(to + done, block->data.data() + at, take);
      done += take;
      position_ += take;
    }
    return static_cast<int>(done / size);
  }

  int seek(INT64 offset, int whence) override {
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(position_);
    if (whence == SEEK_END) base = static_cast<int64_t>(size_);
    int64_t target = base + offset;
    if (target < 0) target = 0;
    if (static_cast<uint64_t>(target) > size_) target = static_cast<int64_t>(size_);
    position_ = static_cast<uint64_t>(target);
    return 0;
  }

  INT64 tell() override { return static_cast<INT64>(position_); }
  INT64 size() override { return static_cast<INT64>(size_); }

  int get_char() override {
    const Block* block = blockAt(position_);
    if (block == nullptr) return -1;
    return block->data[static_cast<size_t>(position_++ - block->start)];
  }

  char* gets(char* out, int size) override {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
      const int c = get_char();
      if (c < 0) break;
      out[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    out[n] = '\0';
    return n == 0 ? nullptr : out;
  }

  // One number or word, as fscanf reads it, from the next text.
  int scanf_one(const char* format, void* value) override {
    char text[32];
    int n = 0;
    int c = get_char();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = get_char();
    while (c > ' ' && n < static_cast<int>(sizeof text) - 1) {
      text[n++] = static_cast<char>(c);
      c = get_char();
    }
    if (c >= 0 && n == 0) return 0;
    if (n == 0) return -1;
    text[n] = '\0';
    return std::sscanf(text, format, value);
  }

  int eof() override { return position_ >= size_ ? 1 : 0; }
  void* make_jas_stream() override { return nullptr; }

  uint64_t blocksRead() const { return blocks_.size(); }

 private:
  struct Block {
    uint64_t start = 0;
    std::vector<uint8_t> data;
  };

  const Block* blockAt(uint64_t position) {
    if (position >= size_) return nullptr;
    const uint64_t start = position / kBlockSize * kBlockSize;
    if (last_ != nullptr && last_->start == start) return last_;
    for (const Block& block : blocks_) {
      if (block.start == start && position - start < block.data.size()) return last_ = &block;
    }
    if (blocksLeft_ == 0 || failed_) return nullptr;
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
    if (have == 0) {
      failed_ = true;
      return nullptr;
    }
    block.data.resize(have);
    last_ = nullptr;  // the vector may move its blocks
    blocks_.push_back(std::move(block));
    return last_ = &blocks_.back();
  }

  ByteSource& source_;
  uint64_t size_;
  uint64_t blocksLeft_;
  uint64_t position_ = 0;
  bool failed_ = false;
  std::vector<Block> blocks_;
  const Block* last_ = nullptr;
};

}  // namespace

bool rawLibraryBuilt() { return true; }

bool rawVisibleSize(ByteSource& source, uint64_t fileSize, TPictureSize& size, std::string& error) {
  BlockStream stream(source, fileSize, kHeaderReadBudget);
  // The library's object is 750 KB, which its constructor clears and its
  // destructor frees again: for a raw of a few KB that was some 40 % of the
  // probe's instructions. Each thread keeps one; every open starts by
  // clearing what the last one left. The library's default callbacks print
  // to standard error (this release spells the flags "OPIONS").
  thread_local std::unique_ptr<LibRaw> kept;
  if (kept == nullptr) {
    kept = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
  }
  LibRaw* raw = kept.get();
  const int result = raw->open_datastream(&stream);
  if (result != LIBRAW_SUCCESS) {
    error = libraw_strerror(result);
    return false;
  }
  const unsigned width = raw->imgdata.sizes.width;
  const unsigned height = raw->imgdata.sizes.height;
  if (width == 0 || height == 0) {
    error = "no image size";
    return false;
  }
  size.Width = static_cast<int32_t>(width);
  size.Height = static_cast<int32_t>(height);
  return true;
}

}  // namespace orvelta
