/*
 * Checks the signature and takes both sizes from a single ten-byte view, which the next call on
 * the reader may overwrite.
 */
#include "export/pictures/gif_size.h"

#include <cstring>

namespace orvelta {

TPictureSize ReadGifSize(HeaderBytes& bytes) {
  const uint8_t* p = bytes.view(0, 10);
  if (p == nullptr) {
    throw PictureError(bytes.readFailed() ? "GIF error: the file can't be read"
                                          : "GIF error: the data end inside the header");
  }
  if (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0) {
    throw PictureError("GIF error: not a GIF file");
  }
  // Low byte first: 0x40 0x01 gives 0x0140, or 320; at most 65535, so int32_t holds it.
  const int32_t width = p[6] | p[7] << 8;
  const int32_t height = p[8] | p[9] << 8;
  if (width == 0 || height == 0) throw PictureError("GIF error: width or height is 0");
  return {width, height};
}

}  // namespace orvelta
