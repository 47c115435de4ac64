// The listing's shortcuts for large trees must not change what it delivers:
// the sort by an eight-byte key, and opening the files a run probes while
// looking them up.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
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
#ifdef _WIN32
  // Names that differ in case only name one file on Windows: the first
  // spelling stays.
  expected.clear();
  const auto folded = [](std::string name) {
    for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return name;
  };
  for (const std::string& name : names) {
    if (std::none_of(expected.begin(), expected.end(), [&](const std::string& e) { return folded(e) == folded(name); })) {
      expected.push_back(name);
    }
  }
#endif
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
  bool opened;
  bool operator==(const Seen&) const = default;
};

// The whole tree, each entry looked up with a file to open when `open`
// accepts its name.
std::vector<Seen> listTree(DirListing& listing, bool (*open)(std::string_view)) {
  std::vector<Seen> seen;
  for (size_t i = 0; i < listing.count(); ++i) {
    TSearchRec e;
    ReadFile file;
    if (!listing.lookUp(i, e, open(listing.nameAt(i)) ? &file : nullptr)) continue;
    seen.push_back({std::string(e.Name), e.IsFolder, e.IsRegular, e.Size, e.Time.year, e.Time.month,
                    e.Time.day, e.Time.hour, e.Time.minute, e.Time.second, file.isOpen()});
    if (e.IsFolder) {
      std::unique_ptr<DirListing> sub = listing.openFolder(e.Name);
      if (sub != nullptr) {
        for (Seen& inner : listTree(*sub, open)) seen.push_back(inner);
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

// Opening a file while looking it up takes size and time from the open file:
// the entries must come out as a plain lookup gives them, and only regular
// files are opened (never the FIFO, never through a link).
TEST(DirListing, LookingUpWithAFileDeliversTheSameEntries) {
  testing::TempDir dir;
  testing::writeFile(dir / "a.jpg", "abc");
  testing::setModificationTime(dir / "a.jpg", 1118234567);
  testing::writeFile(dir / "b.jpg", "");
  testing::writeFile(dir / "c.txt", "12345");
  testing::writeFile(dir / "sub/f.jpg", "ff");
#ifndef _WIN32  // no FIFOs, and wine makes no links
  ASSERT_EQ(mkfifo((dir / "d.jpg").c_str(), 0644), 0);
  ASSERT_EQ(symlink("a.jpg", (dir / "e.jpg").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir / "g.jpg").c_str()), 0);
  const size_t entries = 7;  // the link to a folder is left out
#else
  const size_t entries = 5;
#endif

  std::unique_ptr<DirListing> plain = openDirListing(dir.path());
  std::unique_ptr<DirListing> opening = openDirListing(dir.path());
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(opening, nullptr);
  std::vector<Seen> expected = listTree(*plain, [](std::string_view) { return false; });
  ASSERT_EQ(expected.size(), entries);
  for (Seen& e : expected) e.opened = e.name == "a.jpg" || e.name == "b.jpg" || e.name == "f.jpg";
  EXPECT_EQ(listTree(*opening, endsInJpg), expected);
}

// The file opened while looking it up is the listed one: it is still there
// when the name is gone, in sub-folders too.
TEST(DirListing, LookingUpWithAFileHandsTheListedFileOver) {
  testing::TempDir dir;
  testing::writeFile(dir / "a.jpg", "abc");
  testing::writeFile(dir / "sub/f.jpg", "ff");
  std::unique_ptr<DirListing> listing = openDirListing(dir.path());
  ASSERT_NE(listing, nullptr);
  ASSERT_EQ(listing->count(), 2u);

  TSearchRec entry;
  ReadFile file;
  ASSERT_TRUE(listing->lookUp(0, entry, &file));
  ASSERT_EQ(entry.Name, "a.jpg");
  ASSERT_EQ(std::remove((dir / "a.jpg").c_str()), 0);
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(readAll(file), "abc");
#ifndef _WIN32  // under wine a removed file keeps its name until its last handle closes
  EXPECT_FALSE(listing->openFile("a.jpg").isOpen());
#endif

  ASSERT_TRUE(listing->lookUp(1, entry, nullptr));
  ASSERT_TRUE(entry.IsFolder);
  std::unique_ptr<DirListing> sub = listing->openFolder(entry.Name);
  ASSERT_NE(sub, nullptr);
  ReadFile inner;
  ASSERT_TRUE(sub->lookUp(0, entry, &inner));
  ASSERT_EQ(std::remove((dir / "sub/f.jpg").c_str()), 0);
  ASSERT_TRUE(inner.isOpen());
  EXPECT_EQ(readAll(inner), "ff");
}

}  // namespace
}  // namespace orvelta
