/*
 * Reads the bones of a TIFF structure that may begin anywhere in the data, classic or BigTIFF, in
 * either byte order. readTiffHeader fills a TiffLayout, and TiffIfd uses it to step through an
 * IFD's entries and find their values. Offsets in the structure count from layout.base, while
 * TiffEntry::field and the place valuesAt returns are positions in the data as a whole.
 */
#include "export/pictures/tiff_structure.h"

namespace orvelta {
namespace {

size_t typeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;    // BYTE, ASCII, SBYTE, UNDEFINED
    case 129: return 1;                          // UTF-8, the texts of newer Exif blocks
    case 3: case 8: return 2;                    // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONAL, ..., LONG8, IFD8
    default: return 0;
  }
}

}  // namespace

bool readTiffHeader(HeaderBytes& bytes, uint64_t base, TiffLayout& layout) {
  const uint8_t* p = bytes.view(base, 8);
  if (p == nullptr) return false;
  if (p[0] == 'I' && p[1] == 'I') {
    layout.little = true;
  } else if (p[0] == 'M' && p[1] == 'M') {
    layout.little = false;
  } else {
    return false;
  }
  layout.base = base;
  // The cursor's end leaves room for BigTIFF's 16-byte header; a classic header uses only the
  // first 8 bytes.
  FieldCursor fields(bytes, base + 2, base + 16, layout.little);
  const uint16_t version = fields.u16();
  // Classic TIFF, and the TIFF structures of raws that name themselves
  // otherwise: RW2 ("IIU"), ORF ("IIRO", "IIRS", "MMOR").
  if (version == 42 || version == 0x55 || version == 0x4F52 || version == 0x5352) {
    layout.big = false;
    layout.firstIfd = fields.u32();
    return fields.ok();
  }
  if (version != 43) return false;
  layout.big = true;
  const uint16_t offsetSize = fields.u16();
  fields.u16();
  layout.firstIfd = fields.u64();
  return fields.ok() && offsetSize == 8;
}

TiffIfd::TiffIfd(HeaderBytes& bytes, const TiffLayout& layout, uint64_t offset)
    : bytes_(bytes), layout_(layout) {
  // Offset 0 means no IFD. The 16 held back keeps the positions reckoned below, at most at + 8,
  // from wrapping.
  if (offset == 0 || offset > UINT64_MAX - layout.base - 16) return;
  const uint64_t at = layout.base + offset;
  FieldCursor fields(bytes, at, at + 8, layout.little);
  count_ = layout.big ? fields.u64() : fields.u16();
  start_ = at + (layout.big ? 8 : 2);
  ok_ = fields.ok() && count_ <= kTiffIfdEntriesMax;
}

bool TiffIfd::entry(uint64_t index, TiffEntry& out) {
  if (!ok_ || index >= count_) return false;
  // Tag 2, type 2, count 4 and value field 4 make 12 bytes; BigTIFF's 8-byte count and value field
  // make it 20.
  const uint64_t size = layout_.big ? 20 : 12;
  const uint64_t at = start_ + index * size;
  FieldCursor fields(bytes_, at, at + size, layout_.little);
  out.tag = fields.u16();
  out.type = fields.u16();
  out.count = layout_.big ? fields.u64() : fields.u32();
  out.field = fields.position();
  return fields.ok();
}

bool TiffIfd::next(uint64_t& offset) {
  if (!ok_) return false;
  const uint64_t at = start_ + count_ * (layout_.big ? 20 : 12);
  FieldCursor fields(bytes_, at, at + 8, layout_.little);
  offset = layout_.big ? fields.u64() : fields.u32();
  return fields.ok();
}

uint64_t TiffIfd::valuesAt(const TiffEntry& entry) {
  const size_t size = typeSize(entry.type);
  const uint64_t inlineRoom = layout_.big ? 8 : 4;
  // Dividing the room, not multiplying the count, keeps a huge count from overflowing. In classic
  // TIFF 4 / 2 = 2, so two SHORTs sit in the field itself and three are found through an offset.
  // An unknown type has size 0 and is taken as an offset.
  if (size != 0 && entry.count <= inlineRoom / size) return entry.field;
  FieldCursor fields(bytes_, entry.field, entry.field + inlineRoom, layout_.little);
  const uint64_t offset = layout_.big ? fields.u64() : fields.u32();
  if (!fields.ok() || offset > UINT64_MAX - layout_.base) return UINT64_MAX;
  return layout_.base + offset;
}

bool TiffIfd::number(const TiffEntry& entry, uint64_t index, uint64_t& value) {
  size_t size = 0;
  // Unsigned whole numbers, UNDEFINED bytes and IFD offsets are taken; signed, rational and
  // floating types give false.
  switch (entry.type) {
    case 1: case 7: size = 1; break;
    case 3: size = 2; break;
    case 4: case 13: size = 4; break;
    case 16: case 18: size = 8; break;
    default: return false;
  }
  if (index >= entry.count) return false;
  const uint64_t at = valuesAt(entry);
  if (at == UINT64_MAX || index > (UINT64_MAX - at) / size - 1) return false;
  FieldCursor fields(bytes_, at + index * size, at + index * size + size, layout_.little);
  value = fields.number(size);
  return fields.ok();
}

}  // namespace orvelta
