// A table a run holds on Windows: others may read it, nobody else may write
// it; a read-only table can't be emptied.

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/table_file.h"
#include "platform/text_win32.h"
#include "test_support.h"

namespace orvelta {
namespace {

std::wstring wide(const std::string& path) {
  std::wstring out;
  EXPECT_TRUE(toWidePath(path, out)) << path;
  return out;
}

TEST(Win32TableFile, OthersReadWhileARunHoldsItNoOneElseWrites) {
  const testing::TempDir dir;
  const std::string path = dir / "Fotos_Vemlo.txt";
  std::unique_ptr<TableFile> table = makeTableFile();
  table->create(path);
  table->close();  // created and held, as a run holds its tables
  table->openAppend(path);
  table->writeLine(std::string(70000, 'z'));  // past the buffer: on disk
  ASSERT_EQ(table->takeIoResult(), 0);

  // The table's own handle has write access, so the reader has to share writing too. Without
  // FILE_SHARE_WRITE here the open would fail, whatever the table allows.
  const HANDLE reader = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  // 70000 characters plus the CR LF that ends the line, read while the table is still open.
  EXPECT_EQ(testing::readFile(path).size(), 70002u);

  std::unique_ptr<TableFile> second = makeTableFile();
  second->create(path);
  EXPECT_EQ(second->takeIoResult(), ERROR_SHARING_VIOLATION);
  second->openAppend(path);
  EXPECT_EQ(second->takeIoResult(), ERROR_SHARING_VIOLATION);
  // Windows deletes an open file only when the handles on it share deletion, so the held table
  // stays.
  EXPECT_FALSE(DeleteFileW(wide(path).c_str()));
  table->close();
  EXPECT_EQ(table->takeIoResult(), 0);
  // The refused create left the bytes alone: the size is the same as before it.
  EXPECT_EQ(testing::readFile(path).size(), 70002u);
}

TEST(Win32TableFile, ReadOnlyTableIsNotEmptied) {
  const testing::TempDir dir;
  const std::string path = dir / "Serien_Vemlo.txt";
  testing::writeFile(path, "alt\r\n");
  ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  // OPEN_EXISTING does not truncate, so the probe leaves the content as it is. When it succeeds,
  // the attribute is not enforced for this user and ERROR_ACCESS_DENIED could not be expected
  // below.
  const HANDLE probe = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "the read-only attribute does not stop this user (wine run as root)";
  }
  std::unique_ptr<TableFile> table = makeTableFile();
  table->create(path);
  EXPECT_EQ(table->takeIoResult(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(testing::readFile(path), "alt\r\n");
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
