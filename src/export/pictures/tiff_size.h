#pragma once

#include <optional>

#include "export/pictures/header_bytes.h"
#include "export/pictures/picture_types.h"

namespace orvelta {

// Width and height of a TIFF or BigTIFF file: the first image whose
// NewSubfileType lacks the reduced-resolution bit (a thumbnail's), looked
// for along the IFD chain (the first page of a multi-page file) and then
// among the SubIFDs of the chain's IFDs; the first IFD's when every one is
// reduced. Only the IFDs' entries are read, each by its offset. With
// `exif` asking, the Exif IFD of the first IFD gives what it asks for.
// The IFDs looked at are bounded (64 in the chain, 64 SubIFDs). Throws
// PictureError "TIFF error: ...".
TPictureSize ReadTiffSize(HeaderBytes& bytes, ExifWanted exif);

}  // namespace orvelta
