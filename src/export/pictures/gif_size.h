#pragma once

#include "export/pictures/header_bytes.h"
#include "export/pictures/picture_types.h"

namespace orvelta {

// Width and height of a GIF's logical screen (bytes 6 to 9, after "GIF87a"
// or "GIF89a"). GIF holds no Exif. Throws PictureError "GIF error: ..." for
// another signature, a width or height of 0, or data that end inside the
// screen descriptor.
TPictureSize ReadGifSize(HeaderBytes& bytes);

}  // namespace orvelta
