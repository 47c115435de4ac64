/*
 * Picks the one image whose size stands for a TIFF. ReadTiffSize walks the IFD chain, has readIfd
 * turn each IFD into an IfdImage, and returns at the first full-size one with usable numbers; only
 * when the chain gives none does it try the sub-IFD offsets gathered on the way. One list of
 * offsets already read serves both passes, and with the caps on their number it makes the walk end
 * on files that loop.
 */
#include "export/pictures/tiff_size.h"

#include <vector>

#include "export/pictures/exif_date.h"
#include "export/pictures/tiff_structure.h"

namespace orvelta {
namespace {

constexpr int kIfdsMax = 64;
constexpr uint16_t kNewSubfileType = 254;
constexpr uint16_t kSubfileType = 255;
constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kSubIfds = 330;

[[noreturn]] void fail(const char* what) { throw PictureError(std::string("TIFF error: ") + what); }

struct IfdImage {
  uint64_t width = 0;
  uint64_t height = 0;
  bool reduced = false;
  uint64_t next = 0;
  std::vector<uint64_t> subIfds;
};

// False when the IFD or one of its entries can't be read; `image` may then be half filled. An
// entry whose value can't be read as a number leaves its field as it was, so a missing size stays
// 0 and fails usable().
bool readIfd(HeaderBytes& bytes, const TiffLayout& layout, uint64_t offset, IfdImage& image) {
  TiffIfd ifd(bytes, layout, offset);
  if (!ifd.ok()) return false;
  TiffEntry entry;
  for (uint64_t i = 0; i < ifd.count(); ++i) {
    if (!ifd.entry(i, entry)) return false;
    uint64_t value = 0;
    switch (entry.tag) {
      case kNewSubfileType:
        // Only bit 0 counts: 1 and 3 mark a reduced image, 2 doesn't.
        if (ifd.number(entry, 0, value)) image.reduced = (value & 1) != 0;
        break;
      case kSubfileType:  // the older tag: 2 is a reduced-resolution image
        if (ifd.number(entry, 0, value) && value == 2) image.reduced = true;
        break;
      case kImageWidth:
        if (ifd.number(entry, 0, value)) image.width = value;
        break;
      case kImageLength:
        if (ifd.number(entry, 0, value)) image.height = value;
        break;
      case kSubIfds:
        // A count that promises more offsets than there are is no loop of
        // billions: the first that can't be read ends the list.
        for (uint64_t n = 0; n < entry.count && image.subIfds.size() < kIfdsMax; ++n) {
          if (!ifd.number(entry, n, value)) break;
          image.subIfds.push_back(value);
        }
        break;
      default:
        break;
    }
  }
  // An unreadable link ends the chain here but keeps this IFD's image.
  if (!ifd.next(image.next)) image.next = 0;
  return true;
}

// Whether `offset` is among `seen`, adding it when not: an IFD read once
// gives the same image again, so a chain that turns back on itself or
// sub-IFDs that name IFDs already read are not read twice.
bool seenBefore(std::vector<uint64_t>& seen, uint64_t offset) {
  for (const uint64_t earlier : seen) {
    if (earlier == offset) return true;
  }
  seen.push_back(offset);
  return false;
}

bool usable(const IfdImage& image) {
  return image.width > 0 && image.height > 0 && image.width <= INT32_MAX && image.height <= INT32_MAX;
}

}  // namespace

TPictureSize ReadTiffSize(HeaderBytes& bytes, ExifWanted exif) {
  TiffLayout layout;
  if (!readTiffHeader(bytes, 0, layout)) {
    const uint8_t* p = bytes.view(0, 1);
    // The header reader gives the same false for short data and for wrong bytes; whether 8 bytes
    // can be viewed chooses the message.
    if (p == nullptr || bytes.view(0, 8) == nullptr) {
      fail(bytes.readFailed() ? "the file can't be read" : "the data end inside the header");
    }
    fail("not a TIFF file");
  }
  if (exif) readExif(bytes, 0, exif);

  std::vector<IfdImage> chain;
  std::vector<uint64_t> seen;
  uint64_t offset = layout.firstIfd;
  for (int n = 0; n < kIfdsMax && offset != 0 && !seenBefore(seen, offset); ++n) {
    IfdImage image;
    if (!readIfd(bytes, layout, offset, image)) {
      // A later IFD that can't be read only ends the walk; the images before it still count.
      if (chain.empty()) fail("the first IFD can't be read");
      break;
    }
    if (!image.reduced && usable(image)) return {static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)};
    offset = image.next;
    chain.push_back(std::move(image));
  }
  if (chain.empty()) fail("no IFD");
  int looked = 0;
  for (const IfdImage& parent : chain) {
    for (const uint64_t sub : parent.subIfds) {
      // The count runs over all parents and includes repeats; once past the cap, each further
      // parent stops at its first sub-IFD.
      if (++looked > kIfdsMax) break;
      if (seenBefore(seen, sub)) continue;
      IfdImage image;
      if (readIfd(bytes, layout, sub, image) && !image.reduced && usable(image)) {
        return {static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)};
      }
    }
  }
  if (!usable(chain.front())) fail("no image width or height");
  return {static_cast<int32_t>(chain.front().width), static_cast<int32_t>(chain.front().height)};
}

}  // namespace orvelta
