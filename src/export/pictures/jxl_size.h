#pragma once

#include <optional>

#include "export/pictures/header_bytes.h"
#include "export/pictures/picture_types.h"

namespace orvelta {

// Width and height from the size header at the start of a JPEG XL
// codestream (FF 0A, then a few bits), bare or in the container, where the
// codestream is the content of the `jxlc` box or of the first `jxlp` box;
// the boxes before it are passed over by their size. An orientation in the
// image header never swaps the two. With `exif` asking, the container's
// `Exif` box gives what it asks for, or a Brotli-compressed `brob` box
// whose inner type is `Exif` (unpacked to at most kUnpackedMax bytes). Throws PictureError "JPEG XL error: ...".
TPictureSize ReadJxlSize(HeaderBytes& bytes, ExifWanted exif);

}  // namespace orvelta
