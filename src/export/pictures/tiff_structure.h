#pragma once

#include <cstdint>

#include "export/pictures/header_bytes.h"

namespace orvelta {

// The structure TIFF files, most camera raws and every Exif block share: a
// header giving the byte order and the first IFD, then IFDs of tagged
// entries, each ending in the offset of the next. Offsets count from the
// header's own start (`base`), which is 0 in a TIFF file and the header's
// place inside an Exif block.
struct TiffLayout {
  uint64_t base = 0;
  bool little = false;
  bool big = false;  // BigTIFF: 8-byte counts and offsets
  uint64_t firstIfd = 0;
};

// Reads the header at `base`: "II" or "MM", then 42 (classic) or 43
// (BigTIFF). False when it is neither or the data end.
bool readTiffHeader(HeaderBytes& bytes, uint64_t base, TiffLayout& layout);

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint64_t count = 0;
  uint64_t field = 0;  // where the entry's value or value offset lies, from the data's start
};

// One IFD's entries, read one by one: entry(i) for i below count().
class TiffIfd {
 public:
  // The IFD at `offset` (from the base); ok() false when its count can't be
  // read or it is implausibly long.
  TiffIfd(HeaderBytes& bytes, const TiffLayout& layout, uint64_t offset);
  bool ok() const { return ok_; }
  uint64_t count() const { return count_; }
  bool entry(uint64_t index, TiffEntry& out);
  // The next IFD's offset, 0 at the end of the chain; false when unreadable.
  bool next(uint64_t& offset);
  // Value `index` of a BYTE, SHORT, LONG or LONG8 entry (or an IFD offset).
  bool number(const TiffEntry& entry, uint64_t index, uint64_t& value);
  // Where the entry's values lie, from the data's start (inline or not).
  uint64_t valuesAt(const TiffEntry& entry);

 private:
  HeaderBytes& bytes_;
  const TiffLayout& layout_;
  uint64_t start_ = 0;  // first entry, from the data's start
  uint64_t count_ = 0;
  bool ok_ = false;
};

inline constexpr uint64_t kTiffIfdEntriesMax = 65536;

}  // namespace orvelta
