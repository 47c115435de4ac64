#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/listing_order.h"
#include "test_support.h"

namespace orvelta {
namespace {

// The listing sorts by a key of the first eight folded bytes and falls back
// to listingNameLess only where the keys agree; both must give one order.
TEST(DirListing, OrderOfARealFolderIsListingNameLessOrder) {
  const std::vector<std::string> names = {
      "IMG_0001.JPG", "img_0001.jpg", "IMG_0001.jpeg", "IMG_0001.JPG.xmp", "IMG_0010.JPG", "IMG_001.JPG",
      "IMG_20190101_092938.jpg", "IMG_20190101_092938.HEIC", "Img_20190101", "IMG_2019", "IMG_201", "IMG",
      "img", "I", "i", "_under", "Zebra", "zebra", "Äpfel", "10", "9", "a", "A", "aB", "ab",
      "abcdefgh", "ABCDEFGH", "abcdefghi", "abcdefgH1", "abcdefg", "abcdefg~", "abcdefgz"};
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

}  // namespace
}  // namespace orvelta
