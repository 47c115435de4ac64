#pragma once

#include <cstdint>
#include <optional>

#include "export/pictures/header_bytes.h"
#include "export/pictures/picture_types.h"
#include "platform/file_time.h"

namespace orvelta {

// What the Exif block whose TIFF header lies at `offset` says about the
// shot (a leading "Exif\0\0", as JPEG and some WebP files have it, is
// passed over). Looked for in IFD0, in the Exif IFD IFD0 points to and in
// its GPS IFD, each read once: where a field is in IFD0 and in the Exif
// IFD, IFD0's wins. A field the block lacks, holds blank or impossible, or
// that can't be read is absent: a broken Exif block is never an error.
// The capture date is the camera's own clock, not converted.
//
// Positions are checked as the block states them: degrees, minutes and
// seconds each a RATIONAL with a denominator, minutes and seconds below 60
// (a block that writes more meant something else), at most 90 degrees of
// latitude and 180 of longitude, and a reference letter N, S, E or W;
// missing either half, the other is dropped too. The altitude reference
// is above sea level when missing; one other than 0 and 1 drops the
// altitude.
TExifFacts readExifFacts(HeaderBytes& bytes, uint64_t offset);

// The same from an Exif block held in memory.
TExifFacts readExifFacts(const uint8_t* data, size_t size);

// What `wanted` asks of the block at `offset` (or held in memory), put
// where it says, replacing what was there: the date alone or all the
// facts. True when the block gave a capture date.
bool readExif(HeaderBytes& bytes, uint64_t offset, ExifWanted wanted);
bool readExif(const uint8_t* data, size_t size, ExifWanted wanted);

// The capture date alone, as readExifFacts gives it, reading no more of the
// block than it needs: IFD0, and the Exif IFD when IFD0 has no date.
std::optional<TFileTime> readExifCaptureDate(HeaderBytes& bytes, uint64_t offset);
std::optional<TFileTime> readExifCaptureDate(const uint8_t* data, size_t size);

}  // namespace orvelta
