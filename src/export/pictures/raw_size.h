#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "export/pictures/header_bytes.h"
#include "export/pictures/picture_types.h"
#include "platform/read_file.h"

namespace orvelta {

// Whether the first bytes are those of a camera raw format that is not
// plain TIFF inside (ORF, RW2, RAF, MRW, X3F, CRW; CR3 is found by its ISO
// media brand).
bool isRawSignature(const uint8_t* bytes, size_t size);

// Whether the first bytes carry a header the raw library identifies a
// camera raw by: TIFF, the signatures above, CR3, Phase One's. Without one
// the library would size a file by its length alone.
bool hasRawHeader(const uint8_t* bytes, size_t size);

// Width and height of a camera raw file: the visible image area before
// rotation, as the raw library gives it in the prober process after opening
// the open `file` of `fileSize` bytes without unpacking it. Where the
// program is built without the raw library, or `file` is null (bytes in
// memory), TIFF-structured raws get the TIFF reader's numbers and the
// others 0 and 0. With `exif` asking, what it asks for comes from the Exif
// IFD of a TIFF-structured raw, the CMT2 box of a CR3, the embedded JPEG
// of a RAF or the TTW block of an MRW, read here. Throws PictureError "Raw error: ...".
TPictureSize ReadRawSize(HeaderBytes& bytes, const ReadFile* file, uint64_t fileSize,
                         ExifWanted exif);

}  // namespace orvelta
