#pragma once

#include <cstddef>
#include <cstdint>

#include "export/pictures/byte_source.h"
#include "export/pictures/picture_types.h"

namespace orvelta {

// Width and height from the bitmap header of the BMP data in `bytes`,
// reading no more than the first 28 bytes. Empty data give 0 and 0.
// Throws PictureError: "Stream read error" when the data end inside the
// 14-byte file header; "Bitmap image is not valid" for a signature other
// than "BM", an unknown header size, planes other than 1, a width of 0 or
// less, a height of 0 (or one whose absolute value doesn't fit), or data
// that end inside the header fields read.
TPictureSize ReadBitmapSize(ByteSource& bytes);

// The same for a caller that has read the data's first `firstSize` bytes
// from `bytes` already: they are looked at where they are, and only what
// the header needs beyond them is read, from `bytes`, just after them.
TPictureSize ReadBitmapSize(ByteSource& bytes, const uint8_t* first, size_t firstSize);

}  // namespace orvelta
