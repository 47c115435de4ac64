#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/dir_listing.h"

namespace orvelta {

// A picture that cannot be read, or a folder that cannot be opened for a
// reason other than its permissions or its disappearance. It ends the run;
// its message is shown as the default error box shows it.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPictureSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

enum class PictureKind { none, jpeg, bitmap };

// The probe a name asks for: ".jpg" and ".jpeg" JPEG, ".bmp" bitmap, after
// lower-casing A to Z only; the content never chooses.
PictureKind pictureKindOf(std::string_view name);

// Width and height of the file `entry` of the open folder `listing`, whose
// path is `folder` (ending in the delimiter); 0 and 0 for a name that asks
// for no probe and for anything but a regular file. `file` is the entry
// opened already, or closed to have it opened here. Throws PictureError.
TPictureSize probePicture(DirListing& listing, const TSearchRec& entry, ReadFile file,
                          std::string_view folder);

// The steps of probePicture, for a caller that opens the file on one thread
// and names a failure on another: the width and height of the open picture
// `file` of the kind `kind` (throws PictureError), and the message of a
// picture `name` in `folder` that cannot be opened.
TPictureSize probeOpenPicture(PictureKind kind, ReadFile& file);
std::string cannotOpenText(std::string_view folder, std::string_view name);

}  // namespace orvelta
