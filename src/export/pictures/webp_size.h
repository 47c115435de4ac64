#pragma once

#include <optional>

#include "export/pictures/header_bytes.h"
#include "export/pictures/picture_types.h"

namespace orvelta {

// Width and height of a WebP file from its first chunk, at byte 12: the
// canvas of an extended file (VP8X), else the one frame of a lossy (VP8)
// or lossless (VP8L) file; 30 bytes in all. With `exif` asking and the
// VP8X flags announcing Exif, the chunks are walked, each passed over by
// its length, to the EXIF chunk (with or without a leading "Exif\0\0").
// Throws PictureError "WebP error: ...".
TPictureSize ReadWebpSize(HeaderBytes& bytes, ExifWanted exif);

}  // namespace orvelta
