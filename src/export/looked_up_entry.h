#pragma once

#include <cstdint>
#include <exception>
#include <memory>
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
  // With every Exif fact asked for (the capture date): what else the Exif
  // block tells; null otherwise, so that an entry stays small where nobody
  // asks (the slots of a folder's entries are made for each folder).
  std::unique_ptr<TExifFacts> Exif;
  OpenStatus PictureOpen;           // how opening the picture for its probe ended
  std::exception_ptr PictureError;  // the probe's error, raised when the walk reaches the entry
  std::exception_ptr LookUpError;   // the listing's own, raised by FolderAhead::take
  // Against the earlier catalogue, where the run has one: whether it has a
  // row of this file (by its name in the folder) and whether that row still
  // fits it, whether the picture's results came from that row (Reused) or
  // from reading it (Probed), and the run the row was first seen in.
  bool InEarlier = false;
  bool Unchanged = false;
  bool Reused = false;
  bool Probed = false;
  int64_t FirstRun = 0;
};

}  // namespace orvelta
