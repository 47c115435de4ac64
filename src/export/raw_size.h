#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "export/byte_source.h"
#include "export/header_bytes.h"
#include "export/picture_probe.h"

namespace orvelta {

// Whether the first bytes are those of a camera raw format that is not
// plain TIFF inside (ORF, RW2, RAF, MRW, X3F, CRW; CR3 is found by its ISO
// media brand).
bool isRawSignature(const uint8_t* bytes, size_t size);

// Width and height of a camera raw file: the visible image area before
// rotation, as the raw library gives it after opening the file without
// unpacking it; the file `source` of `fileSize` bytes is read in blocks
// that are kept and counted against the read budget. Where the program is
// built without the raw library, TIFF-structured raws get the TIFF reader's
// numbers and the others 0 and 0. With `captured` set, the capture date
// comes from the Exif IFD of a TIFF-structured raw, the CMT2 box of a CR3
// or the embedded JPEG of a RAF. Throws PictureError "Raw error: ...".
TPictureSize ReadRawSize(HeaderBytes& bytes, ByteSource& source, uint64_t fileSize,
                         std::optional<TFileTime>* captured);

// Whether this build reads raw files with the raw library.
bool rawLibraryBuilt();

// The raw library's step: the visible size, or false with its reason in
// `error`. `source` may be left anywhere.
bool rawVisibleSize(ByteSource& source, uint64_t fileSize, TPictureSize& size, std::string& error);

}  // namespace orvelta
