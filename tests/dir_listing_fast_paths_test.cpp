// The listing's shortcuts for large trees must not change what it delivers:
// the sort by an eight-byte key, and opening the files a run probes while
// listing them.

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

// The listing sorts by keys of the first eight and the next eight folded
// bytes and falls back to listingNameLess only where both agree; all must
// give one order.
TEST(DirListing, OrderOfARealFolderIsListingNameLessOrder) {
  const std::vector<std::string> names = {
      "IMG_0001.JPG", "img_0001.jpg", "IMG_0001.jpeg", "IMG_0001.JPG.xmp", "IMG_0010.JPG", "IMG_001.JPG",
      "IMG_20190101_092938.jpg", "IMG_20190101_092938.HEIC", "Img_20190101", "IMG_2019", "IMG_201", "IMG",
      "img", "I", "i", "_under", "Zebra", "zebra", "Äpfel", "10", "9", "a", "A", "aB", "ab",
      "abcdefgh", "ABCDEFGH", "abcdefghi", "abcdefgH1", "abcdefg", "abcdefg~", "abcdefgz",
      "abcdefghijklmnop", "ABCDEFGHIJKLMNOP", "abcdefghijklmnoP", "abcdefghijklmno", "abcdefghijklmnopq",
      "abcdefghIjklmnop_", "abcdefghijklmno~", "abcdefgh_"};
  testing::TempDir dir;
  for (const std::string& name : names) testing::writeFile(dir / name, "x");

  std::vector<std::string> listed;
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_NE(listing, nullptr);
  TSearchRec entry;
  while (listing->next(entry)) listed.emplace_back(entry.Name);

  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return listingNameLess(a, b); });
  EXPECT_EQ(listed, expected);
}

bool endsInJpg(std::string_view name) { return name.size() >= 4 && name.substr(name.size() - 4) == ".jpg"; }

struct Seen {
  std::string name;
  bool folder;
  bool regular;
  int64_t size;
  int64_t year;
  int month, day, hour, minute, second;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> listTree(DirListing& listing) {
  std::vector<Seen> seen;
  TSearchRec e;
  while (listing.next(e)) {
    seen.push_back({std::string(e.Name), e.IsFolder, e.IsRegular, e.Size, e.Time.year, e.Time.month,
                    e.Time.day, e.Time.hour, e.Time.minute, e.Time.second});
    if (e.IsFolder) {
      std::unique_ptr<DirListing> sub = listing.openFolder(e.Name);
      if (sub != nullptr) {
        for (Seen& inner : listTree(*sub)) seen.push_back(inner);
      }
    }
  }
  return seen;
}

std::string readAll(ReadFile& file) {
  std::string text;
  char block[64];
  for (int64_t got; (got = file.read(block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(got));
  return text;
}

TEST(DirListing, OpeningWhileListingDeliversTheSameEntries) {
  testing::TempDir dir;
  testing::writeFile(dir / "a.jpg", "abc");
  testing::setModificationTime(dir / "a.jpg", 1118234567);
  testing::writeFile(dir / "b.jpg", "");
  testing::writeFile(dir / "c.txt", "12345");
  testing::writeFile(dir / "sub/f.jpg", "ff");
  ASSERT_EQ(mkfifo((dir / "d.jpg").c_str(), 0644), 0);
  ASSERT_EQ(symlink("a.jpg", (dir / "e.jpg").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir / "g.jpg").c_str()), 0);

  std::unique_ptr<DirListing> plain = openDirListing(dir.path());
  std::unique_ptr<DirListing> opening = openDirListing(dir.path());
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(opening, nullptr);
  opening->openWhileListing(endsInJpg);
  const std::vector<Seen> expected = listTree(*plain);
  EXPECT_EQ(listTree(*opening), expected);
  ASSERT_EQ(expected.size(), 7u);  // the link to a folder is left out
}

// The file opened while listing is the one openFile hands over: it is still
// there when the name is gone, in sub-folders too; any other name is opened
// as usual.
TEST(DirListing, OpeningWhileListingHandsTheListedFileOver) {
  testing::TempDir dir;
  testing::writeFile(dir / "a.jpg", "abc");
  testing::writeFile(dir / "b.txt", "other");
  testing::writeFile(dir / "sub/f.jpg", "ff");
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_NE(listing, nullptr);
  listing->openWhileListing(endsInJpg);

  TSearchRec entry;
  ASSERT_TRUE(listing->next(entry));
  ASSERT_EQ(entry.Name, "a.jpg");
  ASSERT_EQ(unlink((dir / "a.jpg").c_str()), 0);
  ReadFile file = listing->openFile("a.jpg");
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(readAll(file), "abc");
  EXPECT_FALSE(listing->openFile("a.jpg").isOpen());  // handed over once

  ASSERT_TRUE(listing->next(entry));
  ASSERT_EQ(entry.Name, "b.txt");
  ReadFile other = listing->openFile("b.txt");
  ASSERT_TRUE(other.isOpen());
  EXPECT_EQ(readAll(other), "other");

  ASSERT_TRUE(listing->next(entry));
  ASSERT_TRUE(entry.IsFolder);
  std::unique_ptr<DirListing> sub = listing->openFolder(entry.Name);
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(sub->next(entry));
  ASSERT_EQ(unlink((dir / "sub/f.jpg").c_str()), 0);
  ReadFile inner = sub->openFile("f.jpg");
  ASSERT_TRUE(inner.isOpen());
  EXPECT_EQ(readAll(inner), "ff");
}

}  // namespace
}  // namespace orvelta
