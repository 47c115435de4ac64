#include "export/pictures/raw_size.h"

#include <cstring>

#include "export/pictures/exif_date.h"
#include "export/pictures/raw_prober.h"
#include "export/pictures/tiff_size.h"
#include "export/pictures/tiff_structure.h"

namespace orvelta {
namespace {

bool startsWith(const uint8_t* bytes, size_t size, const char* text, size_t length) {
  return size >= length && std::memcmp(bytes, text, length) == 0;
}

bool isTiffLike(const uint8_t* bytes, size_t size) {
  return startsWith(bytes, size, "II*\0", 4) || startsWith(bytes, size, "MM\0*", 4);
}

struct Box {
  uint32_t type = 0;
  uint64_t begin = 0;
  uint64_t end = 0;
};

bool readBox(HeaderBytes& bytes, uint64_t at, uint64_t limit, Box& box) {
  FieldCursor fields(bytes, at, limit);
  uint64_t size = fields.u32();
  box.type = fields.fourCc();
  if (size == 1) size = fields.u64();
  if (!fields.ok() || size < fields.position() - at || size > limit - at) return false;
  box.begin = fields.position();
  box.end = at + size;
  return true;
}

// Finds the first box of `type` among those between `at` and `end`.
bool findBox(HeaderBytes& bytes, uint64_t at, uint64_t end, uint32_t type, Box& found) {
  for (int n = 0; n < 256 && at < end && readBox(bytes, at, end, found); ++n) {
    if (found.type == type) return true;
    at = found.end;
  }
  return false;
}

// A CR3 keeps its Exif IFD, as a TIFF structure of its own, in the CMT2 box
// of Canon's uuid box in moov.
bool cr3Exif(HeaderBytes& bytes, ExifWanted exif) {
  static const uint8_t kCanonUuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                         0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  Box moov, box;
  if (!findBox(bytes, 0, UINT64_MAX, fourCcOf("moov"), moov)) return false;
  uint64_t at = moov.begin;
  while (at < moov.end && findBox(bytes, at, moov.end, fourCcOf("uuid"), box)) {
    const uint8_t* uuid = bytes.view(box.begin, 16);
    if (uuid != nullptr && std::memcmp(uuid, kCanonUuid, 16) == 0) {
      Box cmt;
      if (findBox(bytes, box.begin + 16, box.end, fourCcOf("CMT2"), cmt)) {
        return readExif(bytes, cmt.begin, exif);
      }
      return false;
    }
    at = box.end;
  }
  return false;
}

// A RAF holds a JPEG preview whose APP1 segment carries the Exif block.
bool rafExif(HeaderBytes& bytes, ExifWanted exif) {
  FieldCursor header(bytes, 84, 92);
  const uint64_t jpeg = header.u32();
  if (!header.ok()) return false;
  uint64_t at = jpeg + 2;
  for (int n = 0; n < 32; ++n) {
    FieldCursor segment(bytes, at, at + 4);
    const uint16_t marker = segment.u16();
    const uint16_t length = segment.u16();
    if (!segment.ok() || (marker & 0xFF00) != 0xFF00 || marker == 0xFFDA || length < 2) return false;
    if (marker == 0xFFE1) {
      const uint8_t* name = bytes.view(at + 4, 6);
      if (name != nullptr && std::memcmp(name, "Exif\0\0", 6) == 0) return readExif(bytes, at + 4, exif);
    }
    at += 2 + length;
  }
  return false;
}

// An MRW begins "\0MRM" and the length of the blocks that follow its 8
// bytes ("\0PRD", "\0TTW", "\0WBG", "\0RIF"), each a name and a length; the
// TTW block holds a TIFF structure whose IFD0 points to the Exif IFD.
bool mrwExif(HeaderBytes& bytes, ExifWanted exif) {
  FieldCursor header(bytes, 4, 8);
  const uint64_t end = 8 + uint64_t{header.u32()};
  if (!header.ok()) return false;
  uint64_t at = 8;
  for (int n = 0; n < 64 && at < end; ++n) {
    FieldCursor block(bytes, at, end);
    const uint32_t name = block.fourCc();
    const uint64_t length = block.u32();
    if (!block.ok()) return false;
    if (name == fourCcOf("\0TTW")) return readExif(bytes, at + 8, exif);
    at += 8 + length;
  }
  return false;
}

bool rawExif(HeaderBytes& bytes, const uint8_t* start, size_t size, ExifWanted exif) {
  if (size >= 12 && std::memcmp(start + 4, "ftypcrx ", 8) == 0) return cr3Exif(bytes, exif);
  if (startsWith(start, size, "FUJIFILMCCD-RAW", 15)) return rafExif(bytes, exif);
  if (startsWith(start, size, "\0MRM", 4)) return mrwExif(bytes, exif);
  // TIFF, and the TIFF structures of other names (RW2 "IIU", ORF "IIRO").
  return readExif(bytes, 0, exif);
}

}  // namespace

bool isRawSignature(const uint8_t* bytes, size_t size) {
  return startsWith(bytes, size, "IIRO", 4) || startsWith(bytes, size, "IIRS", 4) ||
         startsWith(bytes, size, "MMOR", 4) || startsWith(bytes, size, "IIU\0", 4) ||
         startsWith(bytes, size, "FUJIFILMCCD-RAW", 15) || startsWith(bytes, size, "\0MRM", 4) ||
         startsWith(bytes, size, "FOVb", 4) || startsWith(bytes, size, "II\x1A\0\0\0HEAPCCDR", 14);
}

bool hasRawHeader(const uint8_t* bytes, size_t size) {
  if (isTiffLike(bytes, size) || isRawSignature(bytes, size)) return true;
  if (size >= 12 && std::memcmp(bytes + 4, "ftypcrx ", 8) == 0) return true;
  // Phase One's IIQ: its own byte-order mark within the first 32 bytes.
  const size_t head = size < 32 ? size : 32;
  for (size_t at = 0; at + 4 <= head; ++at) {
    if (std::memcmp(bytes + at, "IIII", 4) == 0 || std::memcmp(bytes + at, "MMMM", 4) == 0) return true;
  }
  return false;
}

TPictureSize ReadRawSize(HeaderBytes& bytes, const ReadFile* file, uint64_t fileSize,
                         ExifWanted exif) {
  const uint8_t* start = nullptr;
  const size_t size = bytes.start(start);
  // Told before the date is read: reading moves the bytes `start` points at.
  const bool tiffLike = isTiffLike(start, size);
  const bool rawHeader = hasRawHeader(start, size);
  if (exif) rawExif(bytes, start, size, exif);
  if (!rawLibraryBuilt() || file == nullptr) {
    // Most raws are TIFF inside: the first full-size image is the raw data.
    if (tiffLike) return ReadTiffSize(bytes, nullptr);
    return {};
  }
  // The library also knows raws by their length alone: any file of such a
  // length would get that camera's size.
  if (!rawHeader) throw PictureError("Raw error: no camera raw header");
  TPictureSize visible;
  std::string error;
  if (!rawVisibleSize(*file, fileSize, visible, error)) throw PictureError("Raw error: " + error);
  return visible;
}

}  // namespace orvelta
