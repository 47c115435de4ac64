#include "export/pictures/heif_size.h"

#include <cstring>
#include <vector>

#include "export/pictures/exif_date.h"

namespace orvelta {
namespace {

// Bounds on what one file may make the reader hold or pass; the read budget
// bounds the rest.
constexpr int kTopBoxesMax = 1024;
constexpr size_t kItemsMax = 65536;

[[noreturn]] void fail(const char* what) { throw PictureError(std::string("HEIF error: ") + what); }

struct Box {
  uint32_t type = 0;
  uint64_t begin = 0;  // first byte of the content
  uint64_t end = 0;    // first byte after the box
};

// The box at `at`, no further than `limit`; false when none can be read.
bool readBox(HeaderBytes& bytes, uint64_t at, uint64_t limit, Box& box) {
  FieldCursor fields(bytes, at, limit);
  uint64_t size = fields.u32();
  box.type = fields.fourCc();
  if (size == 1) size = fields.u64();
  if (!fields.ok()) return false;
  box.begin = fields.position();
  if (size == 0) {
    box.end = limit;  // to the end of the file
  } else {
    if (size < box.begin - at || size > limit - at) return false;
    box.end = at + size;
  }
  return true;
}

struct Property {
  uint32_t type = 0;
  uint32_t width = 0, height = 0;  // ispe
  uint32_t clap[8] = {};           // clap: width, height, horizontal and vertical offset (n/d)
  uint8_t rotation = 0;            // irot: quarter turns
};

struct Location {
  uint32_t item = 0;
  uint8_t method = 0;  // 0: file offset, 1: in idat
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct Meta {
  uint32_t primary = 0;
  bool havePrimary = false;
  uint32_t primaryType = 0;
  uint32_t exifItem = 0;
  bool haveExif = false;
  std::vector<Property> properties;
  std::vector<uint16_t> primaryProperties;  // ipma order, 1-based
  std::vector<Location> locations;
  uint64_t idat = 0;
  bool haveIdat = false;
};

void readPitm(HeaderBytes& bytes, const Box& box, Meta& meta) {
  FieldCursor f(bytes, box.begin, box.end);
  const uint8_t version = f.u8();
  f.skip(3);
  meta.primary = version == 0 ? f.u16() : f.u32();
  meta.havePrimary = f.ok();
}

struct ItemInfo {
  uint32_t id;
  uint32_t type;
};

void readIinf(HeaderBytes& bytes, const Box& box, std::vector<ItemInfo>& items) {
  FieldCursor f(bytes, box.begin, box.end);
  const uint8_t version = f.u8();
  f.skip(3);
  const uint32_t count = version == 0 ? f.u16() : f.u32();
  uint64_t at = f.position();
  for (uint32_t n = 0; n < count && f.ok() && items.size() < kItemsMax; ++n) {
    Box infe;
    if (!readBox(bytes, at, box.end, infe)) return;
    at = infe.end;
    if (infe.type != fourCcOf("infe")) continue;
    FieldCursor e(bytes, infe.begin, infe.end);
    const uint8_t infeVersion = e.u8();
    e.skip(3);
    if (infeVersion < 2) continue;  // no item type before version 2
    const uint32_t id = infeVersion == 2 ? e.u16() : e.u32();
    e.u16();  // protection index
    const uint32_t type = e.fourCc();
    if (e.ok()) items.push_back({id, type});
  }
}

void readIloc(HeaderBytes& bytes, const Box& box, Meta& meta) {
  FieldCursor f(bytes, box.begin, box.end);
  const uint8_t version = f.u8();
  f.skip(3);
  const uint8_t sizes1 = f.u8();
  const uint8_t sizes2 = f.u8();
  const size_t offsetSize = sizes1 >> 4, lengthSize = sizes1 & 15, baseSize = sizes2 >> 4;
  const size_t indexSize = (version == 1 || version == 2) ? (sizes2 & 15) : 0;
  if (version > 2) return;
  const uint32_t count = version < 2 ? f.u16() : f.u32();
  for (uint32_t n = 0; n < count && f.ok() && meta.locations.size() < kItemsMax; ++n) {
    Location location;
    location.item = version < 2 ? f.u16() : f.u32();
    if (version == 1 || version == 2) location.method = f.u16() & 15;
    f.u16();  // data reference index
    const uint64_t base = f.number(baseSize);
    const uint16_t extents = f.u16();
    // The extents' count is believed only as far as the box holds them, and
    // extents of no bytes are all alike: 65,535 items of 65,535 such extents
    // fill 393 KB and would cost four billion steps.
    const uint64_t extentSize = indexSize + offsetSize + lengthSize;
    if (extentSize == 0) {
      if (extents != 0) location.offset = base;
    } else if (extents > f.left() / extentSize) {
      f.fail();  // the item is cut off, as if its extents had been read to the end
    }
    for (uint16_t e = 0; e < extents && extentSize != 0 && f.ok(); ++e) {
      f.number(indexSize);
      const uint64_t offset = f.number(offsetSize);
      const uint64_t length = f.number(lengthSize);
      if (e == 0) {
        location.offset = base + offset;
        location.length = length;
      }
    }
    if (f.ok()) meta.locations.push_back(location);
  }
}

void readIpco(HeaderBytes& bytes, const Box& box, Meta& meta) {
  uint64_t at = box.begin;
  Box child;
  while (at < box.end && meta.properties.size() < kItemsMax && readBox(bytes, at, box.end, child)) {
    at = child.end;
    Property property;
    property.type = child.type;
    FieldCursor f(bytes, child.begin, child.end);
    if (child.type == fourCcOf("ispe")) {
      f.skip(4);
      property.width = f.u32();
      property.height = f.u32();
    } else if (child.type == fourCcOf("clap")) {
      for (uint32_t& value : property.clap) value = f.u32();
    } else if (child.type == fourCcOf("irot")) {
      property.rotation = f.u8() & 3;
    }
    if (!f.ok()) property.type = 0;  // a property cut short is no property
    meta.properties.push_back(property);
  }
}

void readIpma(HeaderBytes& bytes, const Box& box, Meta& meta) {
  FieldCursor f(bytes, box.begin, box.end);
  const uint8_t version = f.u8();
  f.skip(2);
  const uint8_t flags = f.u8();
  const uint32_t count = f.u32();
  for (uint32_t n = 0; n < count && f.ok(); ++n) {
    const uint32_t item = version < 1 ? f.u16() : f.u32();
    const uint8_t associations = f.u8();
    for (uint8_t a = 0; a < associations && f.ok(); ++a) {
      const uint16_t index = (flags & 1) != 0 ? (f.u16() & 0x7FFF) : (f.u8() & 0x7F);
      if (item == meta.primary && meta.primaryProperties.size() < kItemsMax) {
        meta.primaryProperties.push_back(index);
      }
    }
    if (item == meta.primary && !meta.primaryProperties.empty()) return;
  }
}

void readMeta(HeaderBytes& bytes, const Box& metaBox, Meta& meta) {
  std::vector<ItemInfo> items;
  // ipma names the primary by its ID, which pitm gives: pitm comes first in
  // practice, but the boxes may come in any order.
  std::vector<Box> ipmas;
  uint64_t at = metaBox.begin + 4;  // after version and flags
  Box box;
  while (at < metaBox.end && readBox(bytes, at, metaBox.end, box)) {
    at = box.end;
    if (box.type == fourCcOf("pitm")) {
      readPitm(bytes, box, meta);
    } else if (box.type == fourCcOf("iinf")) {
      readIinf(bytes, box, items);
    } else if (box.type == fourCcOf("iloc")) {
      readIloc(bytes, box, meta);
    } else if (box.type == fourCcOf("idat")) {
      meta.idat = box.begin;
      meta.haveIdat = true;
    } else if (box.type == fourCcOf("iprp")) {
      uint64_t inner = box.begin;
      Box child;
      while (inner < box.end && readBox(bytes, inner, box.end, child)) {
        inner = child.end;
        if (child.type == fourCcOf("ipco") && meta.properties.empty()) readIpco(bytes, child, meta);
        if (child.type == fourCcOf("ipma") && ipmas.size() < 16) ipmas.push_back(child);
      }
    }
  }
  if (!meta.havePrimary) return;
  for (const Box& ipma : ipmas) {
    if (meta.primaryProperties.empty()) readIpma(bytes, ipma, meta);
  }
  for (const ItemInfo& item : items) {
    if (item.id == meta.primary) meta.primaryType = item.type;
    if (item.type == fourCcOf("Exif") && !meta.haveExif) {
      meta.exifItem = item.id;
      meta.haveExif = true;
    }
  }
}

const Location* locationOf(const Meta& meta, uint32_t item) {
  for (const Location& location : meta.locations) {
    if (location.item == item) return &location;
  }
  return nullptr;
}

// Where an item's data begin in the file; false for data elsewhere.
bool dataOffset(const Meta& meta, const Location& location, uint64_t& offset) {
  if (location.method == 0) {
    offset = location.offset;
    return true;
  }
  if (location.method == 1 && meta.haveIdat) {
    offset = meta.idat + location.offset;
    return true;
  }
  return false;
}

// The output size a grid item's data give.
bool gridSize(HeaderBytes& bytes, const Meta& meta, uint64_t& width, uint64_t& height) {
  const Location* location = locationOf(meta, meta.primary);
  uint64_t offset = 0;
  if (location == nullptr || !dataOffset(meta, *location, offset)) return false;
  FieldCursor f(bytes, offset, offset + 12);
  f.u8();  // version
  const uint8_t flags = f.u8();
  f.u8();  // rows - 1
  f.u8();  // columns - 1
  const size_t size = (flags & 1) != 0 ? 4 : 2;
  width = f.number(size);
  height = f.number(size);
  return f.ok();
}

uint64_t roundedRatio(uint32_t numerator, uint32_t denominator) {
  // Cropping to a fraction of a pixel rounds to the nearest one.
  return (static_cast<uint64_t>(numerator) + denominator / 2) / denominator;
}

void readExifItem(HeaderBytes& bytes, const Meta& meta, ExifWanted exif) {
  if (!meta.haveExif) return;
  const Location* location = locationOf(meta, meta.exifItem);
  uint64_t offset = 0;
  if (location == nullptr || !dataOffset(meta, *location, offset)) return;
  // The item begins with the offset of the TIFF header after its 4 bytes;
  // some writers leave that field out and start with the header itself or
  // with "Exif\0\0" (as offsets, those would point a gigabyte away).
  const uint8_t* start = bytes.view(offset, 6);
  if (start != nullptr && (std::memcmp(start, "II*\0", 4) == 0 || std::memcmp(start, "MM\0*", 4) == 0 ||
                           std::memcmp(start, "Exif\0\0", 6) == 0)) {
    readExif(bytes, offset, exif);
    return;
  }
  FieldCursor f(bytes, offset, offset + 4);
  const uint32_t headerOffset = f.u32();
  if (!f.ok()) return;
  readExif(bytes, offset + 4 + headerOffset, exif);
}

// The compact form of a single image (a `mini` box in place of `meta`):
// 16 bits of flags, then the width and height less one, in 7 bits each or,
// with the large-dimensions flag, 15.
TPictureSize miniSize(HeaderBytes& bytes, const Box& box) {
  FieldCursor f(bytes, box.begin, box.end);
  uint64_t bits = f.number(6);
  if (!f.ok()) fail("the mini box is cut off");
  bits <<= 16;  // the 48 bits read, from the top of 64
  const bool large = (bits >> 47 & 1) != 0;
  const int size = large ? 15 : 7;
  const uint64_t width = (bits >> (47 - size) & ((uint64_t{1} << size) - 1)) + 1;
  const uint64_t height = (bits >> (47 - 2 * size) & ((uint64_t{1} << size) - 1)) + 1;
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace

TPictureSize ReadHeifSize(HeaderBytes& bytes, ExifWanted exif) {
  Box box;
  Meta meta;
  bool found = false;
  uint64_t at = 0;
  for (int n = 0; n < kTopBoxesMax && readBox(bytes, at, UINT64_MAX, box); ++n) {
    if (n == 0 && box.type != fourCcOf("ftyp")) fail("no ftyp box");
    if (box.type == fourCcOf("mini")) return miniSize(bytes, box);
    if (box.type == fourCcOf("meta")) {
      readMeta(bytes, box, meta);
      found = true;
      break;
    }
    at = box.end;
  }
  if (!found) {
    if (bytes.readFailed()) fail("the file can't be read");
    fail(at == 0 ? "the data end inside the header" : "no meta box");
  }
  if (!meta.havePrimary) fail("no primary item");

  uint64_t width = 0, height = 0;
  bool sized = false;
  if (meta.primaryType == fourCcOf("grid")) sized = gridSize(bytes, meta, width, height);
  // Transformations apply in their ipma order: a crop after a quarter turn
  // is given in the turned image.
  bool turned = false;
  bool cropped = false;
  uint64_t cropWidth = 0, cropHeight = 0;
  for (const uint16_t index : meta.primaryProperties) {
    if (index == 0 || index > meta.properties.size()) continue;
    const Property& property = meta.properties[index - 1];
    if (property.type == fourCcOf("ispe") && !sized) {
      width = property.width;
      height = property.height;
      sized = true;
    } else if (property.type == fourCcOf("irot")) {
      if ((property.rotation & 1) != 0) turned = !turned;
    } else if (property.type == fourCcOf("clap") && !cropped && property.clap[1] != 0 &&
               property.clap[3] != 0) {
      cropWidth = roundedRatio(property.clap[0], property.clap[1]);
      cropHeight = roundedRatio(property.clap[2], property.clap[3]);
      if (turned) std::swap(cropWidth, cropHeight);
      cropped = true;
    }
  }
  if (!sized) fail("the primary item has no size");
  if (cropped) {
    if (cropWidth < width) width = cropWidth;
    if (cropHeight < height) height = cropHeight;
  }
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) fail("width or height out of range");
  if (exif) readExifItem(bytes, meta, exif);
  return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace orvelta
