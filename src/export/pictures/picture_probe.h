#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export/pictures/picture_types.h"
#include "platform/dir_listing.h"
#include "platform/file_time.h"

namespace orvelta {

enum class PictureKind { none, jpeg, bitmap, png, gif, webp, tiff, heif, jxl, raw };

// The probe a name asks for: ".jpg" and ".jpeg" JPEG, ".bmp" bitmap, after
// lower-casing A to Z only. With the default formats this alone picks the
// reader; with fmAll the content's signature picks it (probeOpenPicture).
PictureKind pictureKindOf(std::string_view name);

// The same for the formats `formats` names: with fmAll also the other
// picture and camera raw endings.
PictureKind pictureKindOf(std::string_view name, TPictureFormats formats);

// The reader the first bytes of a file ask for (its signature); none when
// they match no reader. `named` is what the name asks for: TIFF-structured
// content named as a camera raw goes to the raw reader.
PictureKind pictureKindOfContent(const uint8_t* bytes, size_t size, PictureKind named);

// What a run asks of each picture.
struct TProbeOptions {
  bool Dimensions = true;
  TPictureFormats Formats = TPictureFormats::fmJpegBmp;
  bool CaptureDate = false;
  bool ExifFacts = false;  // every fact of the Exif block, the capture date among them
  bool probes() const { return Dimensions || CaptureDate || ExifFacts; }
};

// What a probe found: width and height, and from the Exif block what was
// asked for: the date the photo was taken alone (Exif.Captured), or every
// fact the block has.
struct TProbed {
  TPictureSize Size;
  TExifFacts Exif;
};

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

// The same with the formats and the capture date `options` asks for, for a
// file of `fileSize` bytes (the raw library asks for it). With
// fmAll the content's signature picks the reader, JPEG and BMP included;
// content that matches none goes to the reader `kind` (from the name)
// names. Throws PictureError when the size can't be read; the capture date
// never raises one.
TProbed probeOpenPicture(PictureKind kind, ReadFile& file, uint64_t fileSize, const TProbeOptions& options);

}  // namespace orvelta
