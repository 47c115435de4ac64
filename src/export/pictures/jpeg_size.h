#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "export/pictures/byte_source.h"
#include "export/pictures/picture_types.h"

namespace orvelta {

// Width and height from the frame header of the JPEG data in `bytes`,
// unscaled and in stored order (an Exif orientation never swaps them).
// Reads only up to the first scan header, in small blocks, and skips the
// segments in between; data that end early read as if an end-of-image
// marker followed. The work is bounded whatever the data: at most 1 MiB is
// read (skipped segments not counted) and at most 65,536 application and
// comment segments are passed over; beyond either the data count as ended
// there. Empty data give 0 and 0. Throws PictureError "JPEG error #N", N the
// release-6a number of the library's message code.
TPictureSize ReadJpegSize(ByteSource& bytes);

// The same, and with `exif` asking what it asks for from the first APP1
// segment holding an Exif block: while the header is read, only where the
// APP1 segments lie is noted; afterwards the Exif block's IFDs are read
// from there (by seeking back), at most 256 KiB more. A broken Exif block
// leaves the date and facts empty and is no error.
TPictureSize ReadJpegSize(ByteSource& bytes, ExifWanted exif);

// The same for a caller that has read the data's first `firstSize` bytes
// (at most 4096) from `bytes` already, to look at them: the reader starts
// on them where they are, without reading or copying them again, and goes
// on with `bytes`, which is just after them. They must stay as they are
// for the call.
TPictureSize ReadJpegSize(ByteSource& bytes, const uint8_t* first, size_t firstSize,
                          ExifWanted exif);

}  // namespace orvelta
