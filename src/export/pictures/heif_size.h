#pragma once

#include <optional>

#include "export/pictures/header_bytes.h"
#include "export/pictures/picture_types.h"

namespace orvelta {

// Width and height of the primary image of a HEIF file (HEIC, AVIF): the
// item `pitm` names, its `ispe` found through `ipma` (never simply the first
// `ispe`, often a tile's), or for a grid item the output size its data
// give; cropped by its `clap` when it has one. Rotation and mirroring
// (`irot`, `imir`) never swap the two numbers: a `clap` that comes after a
// quarter turn is turned back. Only the `meta` box is read (and a grid's few
// bytes of data); the media data are passed over by their box size. With
// `exif` asking, the first `Exif` item gives what it asks for (with or
// without the offset field before its block). Throws
// PictureError "HEIF error: ...".
TPictureSize ReadHeifSize(HeaderBytes& bytes, ExifWanted exif);

}  // namespace orvelta
