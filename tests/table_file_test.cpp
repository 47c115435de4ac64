#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#include "platform/table_file.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::readFile;

TEST(TableFile, CreateEmptiesAppendAddsLinesWithCrLf) {
  TempDir dir;
  const std::string path = dir / "t.txt";
  testing::writeFile(path, "alt");
  std::unique_ptr<TableFile> table = makeTableFile();
  table->create(path);
  table->close();
  EXPECT_EQ(table->takeIoResult(), 0);
  EXPECT_EQ(readFile(path), "");
  table->openAppend(path);
  table->writeLine("eins");
  table->writeLine("");
  table->writeLine(std::string(100000, 'x'));  // longer than the buffer
  table->close();
  EXPECT_EQ(table->takeIoResult(), 0);
  EXPECT_EQ(readFile(path), "eins\r\n\r\n" + std::string(100000, 'x') + "\r\n");
}

TEST(TableFile, PendingResultIsKeptUntilTakenThenCleared) {
  TempDir dir;
  std::unique_ptr<TableFile> table = makeTableFile();
  table->openAppend(dir / "fehlt.txt");  // append never creates
  table->create(dir / "da.txt");        // succeeds, leaves the result pending
  EXPECT_NE(table->takeIoResult(), 0);
  EXPECT_EQ(table->takeIoResult(), 0);
  table->close();
  table->close();  // not open any more
  EXPECT_NE(table->takeIoResult(), 0);
  table->writeLine("zu");  // closed
  EXPECT_NE(table->takeIoResult(), 0);
  EXPECT_FALSE(testing::fileExists(dir / "fehlt.txt"));
}

TEST(TableFile, RefusesFoldersFifosAndLinks) {
  TempDir dir;
  testing::makeFolders(dir / "ordner");
  testing::writeFile(dir / "ziel", "bleibt");
#ifndef _WIN32
  ASSERT_EQ(mkfifo((dir / "rohr").c_str(), 0644), 0);
  ASSERT_EQ(symlink("ziel", (dir / "link").c_str()), 0);
  const char* const names[] = {"ordner", "rohr", "link"};
#else
  // A device name stands for the device in every folder; wine makes no links.
  const char* const names[] = {"ordner", "NUL"};
#endif
  for (const char* name : names) {
    std::unique_ptr<TableFile> table = makeTableFile();
    table->create(dir / name);
    EXPECT_NE(table->takeIoResult(), 0) << name;
  }
  EXPECT_EQ(readFile(dir / "ziel"), "bleibt");
}

TEST(TableFile, SecondWriterIsLockedOutAndCannotEmptyTheFirst) {
  TempDir dir;
  const std::string path = dir / "t.txt";
  std::unique_ptr<TableFile> first = makeTableFile();
  first->create(path);
  first->writeLine("erste");
  first->close();
  first->openAppend(path);
  std::unique_ptr<TableFile> second = makeTableFile();
  second->create(path);
  EXPECT_NE(second->takeIoResult(), 0);
  second->openAppend(path);
  EXPECT_NE(second->takeIoResult(), 0);
  first->close();
  EXPECT_EQ(first->takeIoResult(), 0);
  EXPECT_EQ(readFile(path), "erste\r\n");
}

// The lock lasts from creation to the close after reopening: a run that
// creates its tables, closes them and opens them to append never lets a
// second run in between.
TEST(TableFile, CreatedFileStaysLockedUntilClosedAfterAppendOrGone) {
  TempDir dir;
  const std::string path = dir / "t.txt";
  std::unique_ptr<TableFile> first = makeTableFile();
  std::unique_ptr<TableFile> second = makeTableFile();
  first->create(path);
  first->close();
  ASSERT_EQ(first->takeIoResult(), 0);
  second->create(path);
  EXPECT_NE(second->takeIoResult(), 0);
  first->openAppend(path);
  first->writeLine("erste");
  ASSERT_EQ(first->takeIoResult(), 0);
  second->create(path);
  EXPECT_NE(second->takeIoResult(), 0);
  first->close();
  ASSERT_EQ(first->takeIoResult(), 0);
  EXPECT_EQ(readFile(path), "erste\r\n");

  // Created and closed, never reopened: free once the object goes.
  second->create(path);
  second->close();
  ASSERT_EQ(second->takeIoResult(), 0);
  first->create(path);
  EXPECT_NE(first->takeIoResult(), 0);
  second.reset();
  first->create(path);
  EXPECT_EQ(first->takeIoResult(), 0);
}

#ifndef _WIN32  // a held table can't be replaced on Windows
// A file put in place of the created one before it is reopened is the one
// written, under a lock of its own.
TEST(TableFile, ReopeningAReplacedFileLocksAndWritesTheNewOne) {
  TempDir dir;
  const std::string path = dir / "t.txt";
  std::unique_ptr<TableFile> table = makeTableFile();
  table->create(path);
  table->close();
  testing::writeFile(dir / "neu.txt", "neu\r\n");
  ASSERT_EQ(rename((dir / "neu.txt").c_str(), path.c_str()), 0);
  table->openAppend(path);
  table->writeLine("dazu");
  ASSERT_EQ(table->takeIoResult(), 0);
  std::unique_ptr<TableFile> other = makeTableFile();
  other->openAppend(path);
  EXPECT_NE(other->takeIoResult(), 0);
  table->close();
  EXPECT_EQ(table->takeIoResult(), 0);
  EXPECT_EQ(readFile(path), "neu\r\ndazu\r\n");
}
#endif  // _WIN32

TEST(TableFile, FullDiskIsReportedByWriteFlushOrClose) {
  const testing::SmallDisk disk("S:", 16);
  if (disk.path().empty()) GTEST_SKIP() << disk.skipReason();
  const std::string& mountPoint = disk.path();
  std::unique_ptr<TableFile> table = makeTableFile();
  table->create(mountPoint + "/t.txt");
  bool failed = false;
  for (int i = 0; i < 2000 && !failed; ++i) {
    table->writeLine(std::string(100, 'r'));
    failed = table->takeIoResult() != 0;
  }
  EXPECT_TRUE(failed);
  // What is still buffered fails when written out: at flush, which drops
  // it, or else at close.
  std::unique_ptr<TableFile> flushed = makeTableFile();
  flushed->create(mountPoint + "/u.txt");
  flushed->writeLine("passt nicht mehr");
  EXPECT_EQ(flushed->takeIoResult(), 0);
  flushed->flush();
  EXPECT_NE(flushed->takeIoResult(), 0);
  flushed->close();
  EXPECT_EQ(flushed->takeIoResult(), 0);
  std::unique_ptr<TableFile> closed = makeTableFile();
  closed->create(mountPoint + "/v.txt");
  closed->writeLine("passt auch nicht");
  closed->close();
  EXPECT_NE(closed->takeIoResult(), 0);
}

}  // namespace
}  // namespace orvelta
