#pragma once

#include <cstdint>
#include <optional>

#include "export/pictures/header_bytes.h"
#include "platform/file_time.h"

namespace orvelta {

// The date a photo was taken: the Exif DateTimeOriginal of the Exif block
// whose TIFF header lies at `offset` (a leading "Exif\0\0", as JPEG and
// some WebP files have it, is passed over). Looked for in IFD0 (where
// TIFF/EP cameras put it) and in the Exif IFD IFD0 points to. Nothing when
// the block has none, holds a blank or impossible date, or can't be read:
// a broken Exif block is never an error. The fields are the camera's own
// clock, not converted.
std::optional<TFileTime> readExifCaptureDate(HeaderBytes& bytes, uint64_t offset);

// The same from an Exif block held in memory.
std::optional<TFileTime> readExifCaptureDate(const uint8_t* data, size_t size);

}  // namespace orvelta
