#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/listing_order.h"
#include "test_support.h"

namespace orvelta {
namespace {

using testing::TempDir;
using testing::writeFile;

struct Listed {
  std::string name;
  bool folder;
  bool regular;
  int64_t size;
};

std::vector<Listed> listAll(const std::string& path) {
  std::vector<Listed> out;
  std::unique_ptr<DirListing> listing = openDirListing(path);
  if (!listing) return out;
  TSearchRec entry;
  while (listing->next(entry)) {
    out.push_back({std::string(entry.Name), entry.IsFolder, entry.IsRegular, entry.Size});
  }
  return out;
}

std::vector<std::string> namesOf(const std::vector<Listed>& listed) {
  std::vector<std::string> names;
  for (const Listed& l : listed) names.push_back(l.name);
  return names;
}

TEST(ListingOrder, FoldsAsciiLettersThenComparesBytes) {
  std::vector<std::string> names = {"b", "B", "a.txt", "A", "_x", "Z", "z1", "10", "9", "Ä", "ab", "aB"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return listingNameLess(a, b);
  });
  // "_" (0x5F) sorts after the folded letters; equal folded names by plain bytes.
  const std::vector<std::string> expected = {"10", "9", "A", "a.txt", "aB", "ab", "B", "b", "Z", "z1", "_x", "Ä"};
  EXPECT_EQ(names, expected);
}

TEST(DirListing, DeliversSortedEntriesWithoutDotEntries) {
  TempDir dir;
  writeFile(dir / "b.jpg", "12");
  writeFile(dir / "A.jpg", "1");
  testing::makeFolders(dir / "a");
  const std::vector<Listed> listed = listAll(dir.path());
  EXPECT_EQ(namesOf(listed), (std::vector<std::string>{"a", "A.jpg", "b.jpg"}));
  EXPECT_TRUE(listed[0].folder);
  EXPECT_EQ(listed[2].size, 2);
  EXPECT_TRUE(listed[2].regular);
}

TEST(DirListing, LinksToFoldersAreLeftOutLinksToFilesListedAsTheirTarget) {
  TempDir dir;
  writeFile(dir / "ziel.txt", "12345");
  testing::makeFolders(dir / "ordner");
  ASSERT_EQ(symlink("ziel.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("ordner", (dir / "ordnerlink").c_str()), 0);
  ASSERT_EQ(symlink(".", (dir / "schleife").c_str()), 0);
  ASSERT_EQ(symlink("fehlt", (dir / "tot.txt").c_str()), 0);
  const std::vector<Listed> listed = listAll(dir.path());
  EXPECT_EQ(namesOf(listed), (std::vector<std::string>{"link.txt", "ordner", "ziel.txt"}));
  EXPECT_EQ(listed[0].size, 5);
  EXPECT_TRUE(listed[0].regular);
}

TEST(DirListing, FifoIsAFileThatIsNeverOpened) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "rohr.jpg").c_str(), 0644), 0);
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  TSearchRec entry;
  ASSERT_TRUE(listing->next(entry));
  EXPECT_FALSE(entry.IsFolder);
  EXPECT_FALSE(entry.IsRegular);
  // Even when asked, it is not opened for reading (that could block).
  EXPECT_FALSE(listing->openFile("rohr.jpg").isOpen());
}

TEST(DirListing, EntryThatVanishedAfterListingIsSkipped) {
  TempDir dir;
  writeFile(dir / "a.txt", "");
  writeFile(dir / "b.txt", "");
  writeFile(dir / "c.txt", "");
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_EQ(unlink((dir / "b.txt").c_str()), 0);
  std::vector<std::string> names;
  TSearchRec entry;
  while (listing->next(entry)) names.emplace_back(entry.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST(DirListing, MissingFolderCannotBeListed) {
  TempDir dir;
  EXPECT_EQ(openDirListing(dir / "fehlt"), nullptr);
  writeFile(dir / "datei", "");
  EXPECT_EQ(openDirListing(dir / "datei"), nullptr);
}

TEST(DirListing, SubFolderOpensRelativeToParent) {
  TempDir dir;
  writeFile(dir / "unter/x.bin", "abc");
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  TSearchRec entry;
  ASSERT_TRUE(listing->next(entry));
  std::unique_ptr<DirListing> sub = listing->openFolder(entry.Name);
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(sub->next(entry));
  EXPECT_EQ(entry.Name, "x.bin");
  ReadFile file = sub->openFile(entry.Name);
  ASSERT_TRUE(file.isOpen());
  char buffer[8];
  EXPECT_EQ(file.read(buffer, sizeof buffer), 3);
  EXPECT_EQ(listing->openFolder("../etc"), nullptr);
}

}  // namespace
}  // namespace orvelta
