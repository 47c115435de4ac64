#pragma once

#include <optional>

#include "export/pictures/header_bytes.h"
#include "export/pictures/picture_types.h"

namespace orvelta {

// Width and height from a PNG's IHDR chunk (the first chunk, bytes 16 to 23,
// or the second after a CgBI chunk).
// With `exif` asking, the chunks after it are walked, each passed over by
// its length, up to the eXIf chunk (before or after the image data) or IEND;
// a tEXt, zTXt or iTXt chunk keyed "Raw profile type exif" or "... APP1"
// on the way gives what it asks for from the Exif block its hex text
// holds, when that block has a date.
// Throws PictureError "PNG error: ..." for a bad signature, a first chunk
// other than IHDR, a width or height of 0 or above 2^31 - 1, or data that
// end inside IHDR.
TPictureSize ReadPngSize(HeaderBytes& bytes, ExifWanted exif);

}  // namespace orvelta
