/*
 * Chooses a header reader by a picture's name and returns the width and height it finds.
 * probePicture settles the kind, opens the file if the caller hasn't, then hands it to
 * probeOpenPicture.
 */
#include "export/picture_probe.h"

#include <string>

#include "export/bitmap_size.h"
#include "export/byte_source.h"
#include "export/jpeg_size.h"
#include "export/text.h"

namespace orvelta {

PictureKind pictureKindOf(std::string_view name) {
  if (endsWithFolded(name, ".jpg") || endsWithFolded(name, ".jpeg")) return PictureKind::jpeg;
  if (endsWithFolded(name, ".bmp")) return PictureKind::bitmap;
  return PictureKind::none;
}

TPictureSize probePicture(DirListing& listing, const TSearchRec& entry, ReadFile file,
                          std::string_view folder) {
  const PictureKind kind = pictureKindOf(entry.Name);
  // A FIFO or device named like a picture is never opened: it could block.
  if (kind == PictureKind::none || !entry.IsRegular) return {};
  // Tested again after opening, since a failed open shows only as a handle that is still closed.
  if (!file.isOpen()) file = listing.openFile(entry.Name);
  if (!file.isOpen()) throw PictureError(cannotOpenText(folder, entry.Name));
  return probeOpenPicture(kind, file);
}

TPictureSize probeOpenPicture(PictureKind kind, ReadFile& file) {
  FileByteSource bytes(file);
  // Everything but jpeg goes to the bitmap reader, so `none` must be ruled out beforehand, as
  // probePicture does.
  return kind == PictureKind::jpeg ? ReadJpegSize(bytes) : ReadBitmapSize(bytes);
}

std::string cannotOpenText(std::string_view folder, std::string_view name) {
  std::string message = "Cannot open file ";
  message.append(folder);
  message.append(name);
  return message;
}

}  // namespace orvelta
