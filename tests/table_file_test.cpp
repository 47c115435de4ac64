#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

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
  ASSERT_EQ(mkfifo((dir / "rohr").c_str(), 0644), 0);
  testing::writeFile(dir / "ziel", "bleibt");
  ASSERT_EQ(symlink("ziel", (dir / "link").c_str()), 0);
  for (const char* name : {"ordner", "rohr", "link"}) {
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

TEST(TableFile, FullDiskIsReportedByWriteOrClose) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDir dir;
  const std::string mountPoint = dir / "klein";
  testing::makeFolders(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  std::unique_ptr<TableFile> table = makeTableFile();
  table->create(mountPoint + "/t.txt");
  bool failed = false;
  for (int i = 0; i < 2000 && !failed; ++i) {
    table->writeLine(std::string(100, 'r'));
    failed = table->takeIoResult() != 0;
  }
  EXPECT_TRUE(failed);
  // What is still buffered fails at close.
  std::unique_ptr<TableFile> small = makeTableFile();
  small->create(mountPoint + "/u.txt");
  small->writeLine("passt nicht mehr");
  EXPECT_EQ(small->takeIoResult(), 0);
  small->close();
  EXPECT_NE(small->takeIoResult(), 0);
  table.reset();
  umount2(mountPoint.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace orvelta
