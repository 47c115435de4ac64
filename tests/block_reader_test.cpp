// The prober's block reader: a stdio-like file over kept blocks, counted
// against a budget, over bytes that may end before the size it was told.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "export/pictures/byte_source.h"
#include "prober/block_reader.h"

namespace orvelta {
namespace {

constexpr size_t kBlock = BlockReader::kBlockSize;

// Each byte tells its offset, so a byte from the wrong place shows.
std::string countingBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>(at * 7 % 251);
  return bytes;
}

int byteAt(const std::string& bytes, uint64_t at) { return static_cast<uint8_t>(bytes[static_cast<size_t>(at)]); }

TEST(BlockReader, ReadsAcrossBlocksAndGivesWholeItemsOnly) {
  const std::string bytes = countingBytes(2 * kBlock + 10);
  MemoryByteSource source(bytes);
  BlockReader reader(source, bytes.size(), 16 * kBlock);

  ASSERT_EQ(reader.seek(static_cast<int64_t>(kBlock) - 3, SEEK_SET), 0);
  std::string got(8, '\0');
  EXPECT_EQ(reader.read(got.data(), 2, 4), 4u);
  EXPECT_EQ(got, bytes.substr(kBlock - 3, 8));
  EXPECT_EQ(reader.tell(), static_cast<int64_t>(kBlock) + 5);
  EXPECT_EQ(reader.getChar(), byteAt(bytes, kBlock + 5));

  // 7 bytes left: two whole items of 3, the position at the end.
  ASSERT_EQ(reader.seek(-7, SEEK_END), 0);
  std::string tail(9, '\0');
  EXPECT_EQ(reader.read(tail.data(), 3, 3), 2u);
  EXPECT_EQ(tail.substr(0, 7), bytes.substr(bytes.size() - 7));
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.getChar(), -1);
  EXPECT_EQ(reader.blocksRead(), 3u);
}

TEST(BlockReader, SeeksAsAStdioFileDoes) {
  const std::string bytes = countingBytes(100);
  MemoryByteSource source(bytes);
  BlockReader reader(source, bytes.size(), 4 * kBlock);

  // Past the end is allowed and kept; reads there give nothing.
  ASSERT_EQ(reader.seek(150, SEEK_SET), 0);
  EXPECT_EQ(reader.tell(), 150);
  EXPECT_TRUE(reader.atEnd());
  char out[4];
  EXPECT_EQ(reader.read(out, 1, 4), 0u);
  EXPECT_EQ(reader.getChar(), -1);
  ASSERT_EQ(reader.seek(10, SEEK_CUR), 0);
  EXPECT_EQ(reader.tell(), 160);
  ASSERT_EQ(reader.seek(5, SEEK_END), 0);
  EXPECT_EQ(reader.tell(), 105);
  ASSERT_EQ(reader.seek(-10, SEEK_CUR), 0);
  EXPECT_EQ(reader.tell(), 95);
  EXPECT_EQ(reader.getChar(), byteAt(bytes, 95));

  // Refused, the position unchanged.
  const struct {
    int64_t offset;
    int whence;
  } refused[] = {
      {-1, SEEK_SET}, {-97, SEEK_CUR}, {-101, SEEK_END}, {INT64_MIN, SEEK_END}, {INT64_MAX, SEEK_END}, {0, 7},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(std::to_string(r.offset) + " from " + std::to_string(r.whence));
    EXPECT_EQ(reader.seek(r.offset, r.whence), -1);
    EXPECT_EQ(reader.tell(), 96);
  }
  ASSERT_EQ(reader.seek(-100, SEEK_END), 0);
  EXPECT_EQ(reader.tell(), 0);
}

TEST(BlockReader, OnceTheBudgetIsSpentOnlyKeptBlocksRead) {
  const std::string bytes = countingBytes(4 * kBlock);
  MemoryByteSource source(bytes);
  BlockReader reader(source, bytes.size(), 2 * kBlock + kBlock / 2);  // two blocks

  ASSERT_EQ(reader.seek(3 * kBlock, SEEK_SET), 0);
  EXPECT_EQ(reader.getChar(), byteAt(bytes, 3 * kBlock));
  ASSERT_EQ(reader.seek(0, SEEK_SET), 0);
  EXPECT_EQ(reader.getChar(), byteAt(bytes, 0));
  ASSERT_EQ(reader.seek(kBlock, SEEK_SET), 0);
  EXPECT_EQ(reader.getChar(), -1);
  ASSERT_EQ(reader.seek(kBlock - 2, SEEK_SET), 0);
  char out[4];
  EXPECT_EQ(reader.read(out, 1, 4), 2u);  // to the end of the kept block
  ASSERT_EQ(reader.seek(3 * kBlock + 5, SEEK_SET), 0);
  EXPECT_EQ(reader.getChar(), byteAt(bytes, 3 * kBlock + 5));
  EXPECT_EQ(reader.blocksRead(), 2u);
}

// The file is shorter than the size the reader was told (it shrank, or a
// share gives less): its data end where the bytes do, and nothing from past
// them is made up.
TEST(BlockReader, DataEndWhereTheBytesEndBeforeTheToldSize) {
  const std::string bytes = countingBytes(kBlock + 50);
  for (const uint64_t at : {uint64_t{kBlock + 50}, uint64_t{kBlock + 60}}) {
    SCOPED_TRACE(at);
    MemoryByteSource source(bytes);
    BlockReader reader(source, 2 * kBlock, 16 * kBlock);
    ASSERT_EQ(reader.seek(static_cast<int64_t>(at), SEEK_SET), 0);
    EXPECT_EQ(reader.getChar(), -1);
    ASSERT_EQ(reader.seek(kBlock + 48, SEEK_SET), 0);
    char out[4];
    EXPECT_EQ(reader.read(out, 1, 4), 2u);
    EXPECT_EQ(reader.getChar(), -1);
    EXPECT_EQ(reader.blocksRead(), 1u) << "the short block is read once";
  }
}

TEST(BlockReader, ReadsLinesAndWordsAsStdioDoes) {
  const std::string bytes = "first line\nsecond\n  42 \t word \x01";
  MemoryByteSource source(bytes);
  BlockReader reader(source, bytes.size(), kBlock);
  char line[8];
  ASSERT_NE(reader.gets(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "first l");
  ASSERT_NE(reader.gets(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "ine\n");
  ASSERT_NE(reader.gets(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "second\n");
  int number = 0;
  EXPECT_EQ(reader.scanOne("%d", &number), 1);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(reader.scanOne("%d", &number), 0);  // "word" is no number
  EXPECT_EQ(reader.scanOne("%d", &number), 0);  // nor is a control byte, and it is not the end
  EXPECT_EQ(reader.scanOne("%d", &number), -1);
  EXPECT_EQ(reader.gets(line, sizeof line), nullptr);
}

}  // namespace
}  // namespace orvelta
