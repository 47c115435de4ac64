// Windows paths at the edge of the platform layer: UTF-8 in, the wide long
// form out; relative start folders completed as typed; the start folder a
// Windows user gets; shares.

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_win32.h"
#include "test_support.h"

namespace orvelta {
namespace {

// The check is an EXPECT because a helper that returns a value cannot use ASSERT. A refused path
// is therefore reported with its text, and the comparison in the caller still runs.
std::wstring widePath(const std::string& path) {
  std::wstring out;
  EXPECT_TRUE(toWidePath(path, out)) << path;
  return out;
}

// On success the call returns the length without the terminating null, so the view covers exactly
// the folder's name.
std::string currentFolder() {
  wchar_t folder[4096];
  const DWORD length = GetCurrentDirectoryW(4096, folder);
  return toUtf8(std::wstring_view(folder, length));
}

TEST(WidePath, AbsoluteWithTheLongPathPrefix) {
  EXPECT_EQ(widePath("C:\\Fotos\\2005\\a.jpg"), L"\\\\?\\C:\\Fotos\\2005\\a.jpg");
  EXPECT_EQ(widePath("C:/Fotos/2005/"), L"\\\\?\\C:\\Fotos\\2005\\");
  // Windows does not resolve dot segments behind the long-path prefix, so they must be gone from
  // the result: ".." takes "Fotos" with it and "." vanishes.
  EXPECT_EQ(widePath("C:\\Fotos\\..\\Bilder\\.\\x"), L"\\\\?\\C:\\Bilder\\x");
  EXPECT_EQ(widePath("\\\\server\\share\\Fotos"), L"\\\\?\\UNC\\server\\share\\Fotos");
  EXPECT_EQ(widePath("\\\\?\\C:\\schon lang"), L"\\\\?\\C:\\schon lang");
  EXPECT_EQ(widePath("C:\\Ordner\\NUL"), L"\\\\.\\NUL");  // a device in every folder
  EXPECT_EQ(widePath("C:\\M\xc3\xbcller\\\xe6\x97\xa5.jpg"), L"\\\\?\\C:\\M\u00fcller\\\u65e5.jpg");
  // 3 + 300 + 1 + 200 = 504 characters, far beyond the classic limit of 260. All are ASCII, so
  // UTF-8 bytes and wide characters count alike and the prefix adds exactly 4.
  const std::string deep = "C:\\" + std::string(300, 'd') + "\\" + std::string(200, 'e');
  EXPECT_EQ(widePath(deep).size(), deep.size() + 4);
  std::wstring out;
  EXPECT_FALSE(toWidePath("C:\\roh\xff.jpg", out));  // not UTF-8
  EXPECT_FALSE(toWidePath("", out));
}

TEST(MakeAbsolute, RelativeFormsAreCompletedAsTyped) {
  const std::string here = currentFolder();
  ASSERT_GE(here.size(), 3u);
  const std::string drive = here.substr(0, 2);
  // Only a drive's root, such as "C:\", ends in a backslash. Any other folder needs one before the
  // typed name, and the root must not get a second.
  const std::string slash = here.back() == '\\' ? "" : "\\";
  const struct {
    std::string typed;
    std::string absolute;
  } cases[] = {
      {"Bilder", here + slash + "Bilder"},
      {"..\\Bilder\\.\\", here + slash + "..\\Bilder\\.\\"},
      {"\\Bilder", drive + "\\Bilder"},
      {drive + "Bilder", here + slash + "Bilder"},  // the current folder of that drive
      {"C:\\Bilder", "C:\\Bilder"},
      {"\\\\server\\share\\Bilder", "\\\\server\\share\\Bilder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // makeAbsolute rewrites its argument in place, so it works on a copy and the table entry stays
    // const.
    std::string path = c.typed;
    std::string error;
    ASSERT_TRUE(makeAbsolute(path, error)) << error;
    EXPECT_EQ(path, c.absolute);
  }
}

TEST(DefaultStartPath, FotosInTheUserProfile) {
  wchar_t profile[1024];
  const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile, 1024);
  // A length of 0 means the variable is unset or empty; the test stops there, since it would have
  // no profile folder to compare with.
  ASSERT_GT(length, 0u);
  EXPECT_EQ(defaultStartPath(), toUtf8(std::wstring_view(profile, length)) + "\\fotos");
}

TEST(NetworkShare, UncPathsAreSharesLocalFoldersAreNot) {
  const testing::TempDir dir;
  EXPECT_FALSE(isOnNetworkShare(dir.path()));
  EXPECT_TRUE(isOnNetworkShare("\\\\server\\share\\Fotos"));
  EXPECT_TRUE(isOnNetworkShare("\\\\?\\UNC\\server\\share\\Fotos"));
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
