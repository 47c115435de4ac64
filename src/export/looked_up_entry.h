#pragma once

#include <exception>
#include <optional>

#include "export/pictures/picture_probe.h"
#include "platform/dir_listing.h"

namespace orvelta {

// One entry of a folder as the walk takes it: looked up and, when the run
// writes the dimension columns and the entry is a picture, probed.
struct TLookedUpEntry {
  bool Listed = false;  // false: left out (vanished, a link to a folder, ...)
  TSearchRec Entry;
  TPictureSize Picture;
  std::optional<TFileTime> Captured;  // the Exif capture date, when asked for and found
  OpenStatus PictureOpen;           // how opening the picture for its probe ended
  std::exception_ptr PictureError;  // the probe's error, raised when the walk reaches the entry
  std::exception_ptr LookUpError;   // the listing's own, raised by FolderAhead::take
};

}  // namespace orvelta
