// What a Windows listing adds to the Linux cases: names as UTF-8 whatever
// Windows holds, paths longer than 260 characters, files other programs
// hold, links, and identities.

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/table_file.h"
#include "platform/text_win32.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::writeFile;

// A failed conversion marks the test as failed but does not end it, so the caller carries on with
// whatever `out` holds.
std::wstring wide(const std::string& path) {
  std::wstring out;
  EXPECT_TRUE(toWidePath(path, out)) << path;
  return out;
}

// Walks the listing to its end with next(), so a second call on the same listing would start where
// this one stopped. The names are copied out because one entry is refilled at each step.
std::vector<std::string> namesIn(DirListing& listing) {
  std::vector<std::string> names;
  TSearchRec entry;
  while (listing.next(entry)) names.emplace_back(entry.Name);
  return names;
}

TEST(Win32DirListing, NamesAreUtf8AndOpenAgainByThem) {
  TempDir dir;
  // The names are spelled as UTF-8 bytes, so they do not depend on the compiler's source character
  // set. A hex escape swallows every hex digit after it: text starting with 0-9 or a-f would need
  // a literal of its own.
  const std::string folder = "Fotos M\xc3\xbcller";                 // Müller
  const std::string name = "\xe6\x97\xa5\xe6\x9c\xac \xc3\x9f.jpg";  // 日本 ß.jpg
  writeFile(dir / (folder + "/" + name), "12345");
  std::unique_ptr<DirListing> top = openDirListing(dir.path());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(namesIn(*top), std::vector<std::string>{folder});
  std::unique_ptr<DirListing> sub = top->openFolder(folder);
  ASSERT_NE(sub, nullptr);
  TSearchRec entry;
  ReadFile file;
  ASSERT_TRUE(sub->lookUp(0, entry, &file));
  EXPECT_EQ(entry.Name, name);
  EXPECT_EQ(entry.Size, 5);
  EXPECT_TRUE(file.isOpen());
  EXPECT_TRUE(sub->openFile(name).isOpen());
  EXPECT_NE(openDirListing(dir / folder), nullptr);
}

// 40 levels of 60 characters: 2,400 characters, far past the 260 of a
// plain Windows path.
TEST(Win32DirListing, PathsPastTwoHundredSixtyCharacters) {
  TempDir dir;
  std::wstring path = wide(dir.path());
  std::string relative;
  // CreateDirectoryW makes only the last folder of a path, so each level has to exist before the
  // next. Names run from 'a' to 'z' and start over: level 26 is 'a' again, level 39 is 'n'.
  for (int level = 0; level < 40; ++level) {
    relative += std::string(60, static_cast<char>('a' + level % 26)) + "\\";
    path += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + level % 26));
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
  }
  const HANDLE file = CreateFileW((path + L"\\tief.jpg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "abc", 3, &written, nullptr);
  // Opened with share mode 0, the file could not be opened by the lookup below while this handle
  // lives.
  CloseHandle(file);

  std::unique_ptr<DirListing> listing = openDirListing(dir.path() + "\\" + relative);
  ASSERT_NE(listing, nullptr);
  TSearchRec entry;
  ReadFile opened;
  ASSERT_TRUE(listing->lookUp(0, entry, &opened));
  EXPECT_EQ(entry.Name, "tief.jpg");
  EXPECT_EQ(entry.Size, 3);
  // One byte more than the file holds, so a result of 3 comes from the file's end and not from a
  // full buffer.
  char bytes[4];
  EXPECT_EQ(opened.read(bytes, sizeof bytes), 3);
}

// A mail store or database held without sharing can't be read: refused, as
// a file the permissions forbid, never an error that ends the run.
TEST(Win32DirListing, FileAnotherProgramHoldsIsRefused) {
  TempDir dir;
  writeFile(dir / "gesperrt.jpg", "12345");
  // Share mode 0 makes any other open for reading fail with a sharing violation until `held` is
  // closed, so it stays open through all the checks.
  const HANDLE held = CreateFileW(wide(dir / "gesperrt.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_NE(listing, nullptr);
  TSearchRec entry;
  ReadFile file;
  ASSERT_TRUE(listing->lookUp(0, entry, &file));  // listed as the listing saw it
  EXPECT_EQ(entry.Size, 5);
  EXPECT_FALSE(file.isOpen());
  OpenStatus status;
  EXPECT_FALSE(listing->tryOpenFile("gesperrt.jpg", status).isOpen());
  EXPECT_EQ(status.Result, OpenResult::refused);
  EXPECT_EQ(status.Error, ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(openErrorText(status).empty());
  CloseHandle(held);
}

TEST(Win32DirListing, LinksToFoldersAreLeftOut) {
  TempDir dir;
  testing::makeFolders(dir / "ziel");
  writeFile(dir / "ziel/a.txt", "1");
  const std::wstring link = wide(dir / "verweis");
  // The target is relative and is resolved from the link's own folder.
  const bool made = CreateSymbolicLinkW(link.c_str(), L"ziel",
                                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // Success alone does not prove a link was made. GetFileAttributesW describes the link itself,
  // not its target, so the reparse flag tells.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no links to folders can be made here (wine makes none)";
  }
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(namesIn(*listing), std::vector<std::string>{"ziel"});
  OpenStatus status;
  // Asking for the link by name must not get round the listing: it counts as gone, though its
  // target exists.
  EXPECT_EQ(listing->tryOpenFolder("verweis", status), nullptr);
  EXPECT_EQ(status.Result, OpenResult::gone);
}

TEST(Win32DirListing, IdentityIsTheFileWhateverThePathSaysOrTheListingSays) {
  TempDir dir;
  writeFile(dir / "Sub/Datei.txt", "1");
  writeFile(dir / "Sub/andere.txt", "2");
  const TFileId id = identifyFile(dir / "Sub/Datei.txt");
  ASSERT_TRUE(id.known());
  EXPECT_EQ(identifyFile(dir.path() + "/sub/../Sub/DATEI.TXT"), id);
  EXPECT_FALSE(identifyFile(dir / "Sub/andere.txt") == id);
  EXPECT_FALSE(identifyFile(dir / "Sub/fehlt.txt").known());

  // A table this process writes is looked up as it is now, with its
  // identity; any other file as the listing gave it.
  std::unique_ptr<TableFile> table = makeTableFile();
  // `id` was taken before this call, and the lookup below expects it again: create() has to empty
  // the existing file, not put a new one in its place.
  table->create(dir / "Sub/Datei.txt");
  table->writeLine(std::string(70000, 'x'));  // past the buffer: on disk now
  ASSERT_EQ(table->takeIoResult(), 0);
  std::unique_ptr<DirListing> listing = openDirListing(dir / "Sub");
  ASSERT_NE(listing, nullptr);
  TSearchRec entry;
  // The order folds case, so "andere.txt" is entry 0 and "Datei.txt" entry 1; by plain bytes the
  // capital D would come first.
  ASSERT_TRUE(listing->lookUp(1, entry, nullptr));
  ASSERT_EQ(entry.Name, "Datei.txt");
  // 70,000 characters plus the CR LF that ends the line; the second line doubles it to 140,004.
  EXPECT_EQ(entry.Size, 70002);
  EXPECT_EQ(entry.Id, id);
  // Written after the listing was opened, so the new size can only come from looking the file up
  // now.
  table->writeLine(std::string(70000, 'y'));
  ASSERT_TRUE(listing->lookUp(1, entry, nullptr));
  EXPECT_EQ(entry.Size, 140004);
  ASSERT_TRUE(listing->lookUp(0, entry, nullptr));
  EXPECT_EQ(entry.Name, "andere.txt");
  // Nothing in this process writes this file, so its entry comes from the listing, which carries
  // no identity.
  EXPECT_FALSE(entry.Id.known());
  table->close();
}

}  // namespace
}  // namespace orvelta

#endif  // _WIN32
