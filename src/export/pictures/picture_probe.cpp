/*
 * Picks the size reader for a picture and runs it on the open file. With the default formats the
 * name's ending decides alone, between JPEG and BMP; with fmAll the first bytes decide and the
 * kind from the name is the fallback. The result gathers in one TProbed, and readers that can
 * deliver Exif data get the address of the part they are to fill.
 */
#include "export/pictures/picture_probe.h"

#include <cstring>
#include <string>

#include "export/pictures/bitmap_size.h"
#include "export/pictures/byte_source.h"
#include "export/pictures/gif_size.h"
#include "export/pictures/header_bytes.h"
#include "export/pictures/heif_size.h"
#include "export/pictures/jpeg_size.h"
#include "export/pictures/jxl_size.h"
#include "export/pictures/png_size.h"
#include "export/pictures/raw_size.h"
#include "export/text/text.h"
#include "export/pictures/tiff_size.h"
#include "export/pictures/webp_size.h"

namespace orvelta {
namespace {

// Pairs a lower-case ending, dot included, with its reader. No ending in the table is the tail of
// another, so their order doesn't matter.
struct NamedKind {
  const char* ending;
  PictureKind kind;
};

// The endings --formats all probes besides .jpg, .jpeg and .bmp.
const NamedKind kEndings[] = {
    {".png", PictureKind::png},   {".gif", PictureKind::gif},   {".webp", PictureKind::webp},
    {".tif", PictureKind::tiff},  {".tiff", PictureKind::tiff}, {".heic", PictureKind::heif},
    {".heif", PictureKind::heif}, {".hif", PictureKind::heif},  {".avif", PictureKind::heif},
    {".jxl", PictureKind::jxl},   {".dng", PictureKind::raw},   {".cr2", PictureKind::raw},
    {".cr3", PictureKind::raw},   {".crw", PictureKind::raw},   {".nef", PictureKind::raw},
    {".nrw", PictureKind::raw},   {".arw", PictureKind::raw},   {".srf", PictureKind::raw},
    {".sr2", PictureKind::raw},   {".orf", PictureKind::raw},   {".rw2", PictureKind::raw},
    {".raf", PictureKind::raw},   {".pef", PictureKind::raw},   {".srw", PictureKind::raw},
    {".mrw", PictureKind::raw},   {".x3f", PictureKind::raw},   {".3fr", PictureKind::raw},
    {".iiq", PictureKind::raw},   {".erf", PictureKind::raw},
};

// The length is passed in because some signatures hold zero bytes, such as "II*\0", where a string
// length would stop short. The size test comes first, so too short a block is never compared.
bool startsWith(const uint8_t* bytes, size_t size, const char* text, size_t length) {
  return size >= length && std::memcmp(bytes, text, length) == 0;
}

// The ISO base media brands of HEIF still images and sequences, HEVC and
// AV1 alike.
bool isHeifBrand(const uint8_t* brand) {
  // Brands are four characters without a terminator in the file, so four bytes are compared and
  // the caller must have that many readable.
  static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                        "hevs", "mif1", "msf1", "miaf", "avif", "avis", "mif2"};
  for (const char* known : kBrands) {
    if (std::memcmp(brand, known, 4) == 0) return true;
  }
  return false;
}

// Reads a leading `ftyp` box: a big-endian size at 0, the type at 4, the major brand at 8, a minor
// version at 12 and compatible brands from 16. "crx " is tested first, so such a file is raw even
// when it lists a HEIF brand as compatible.
PictureKind isoMediaKind(const uint8_t* bytes, size_t size) {
  if (size < 12 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return PictureKind::none;
  if (std::memcmp(bytes + 8, "crx ", 4) == 0) return PictureKind::raw;
  if (isHeifBrand(bytes + 8)) return PictureKind::heif;
  // A major brand of its own may still list a HEIF brand as compatible.
  uint64_t boxSize = static_cast<uint64_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  // The size is the file's own claim, so the scan is held to the bytes in hand; brands beyond them
  // are not seen.
  if (boxSize > size) boxSize = size;
  // Starts past the minor version, which is no brand. A box size of 28 gives brands at 16, 20 and
  // 24; a size under 20 gives none.
  for (uint64_t at = 16; at + 4 <= boxSize; at += 4) {
    if (isHeifBrand(bytes + at)) return PictureKind::heif;
  }
  return PictureKind::none;
}

// What `options` ask of the Exif block, to go into `probed`.
ExifWanted exifWanted(TProbed& probed, const TProbeOptions& options) {
  // The full facts include the capture date, so they are tested first. The pointer leads into
  // `probed`, which must outlive the reader's call; null means nothing was asked.
  if (options.ExifFacts) return &probed.Exif;
  if (options.CaptureDate) return &probed.Exif.Captured;
  return nullptr;
}

// `source` and `bytes` draw on the same file, so the block fetched for the signature has already
// moved the file on. That is why the JPEG and BMP readers are given the block along with `source`,
// while the others work through `bytes`.
TProbed probeAll(PictureKind named, ReadFile& file, uint64_t fileSize, const TProbeOptions& options) {
  FileByteSource source(file);
  HeaderBytes bytes(source, kHeaderReadBudget, false, fileSize);
  const uint8_t* start = nullptr;
  const size_t size = bytes.start(start);
  TProbed probed;
  const ExifWanted exif = exifWanted(probed, options);
  // An empty file has no header to report on: 0 and 0, no error, as for
  // JPEG and BMP.
  if (size == 0 && !bytes.readFailed()) return probed;
  // A failed read also gets here instead of passing for an empty file. Content goes before the
  // name: a PNG named .jpg gets the PNG reader, while unrecognised content named .jpg still goes
  // to the JPEG reader.
  PictureKind kind = pictureKindOfContent(start, size, named);
  if (kind == PictureKind::none) kind = named;
  switch (kind) {
    // The block the signature came from is the one these readers would
    // have read first: they start on it where it lies, and the file is just
    // after it.
    case PictureKind::jpeg: probed.Size = ReadJpegSize(source, start, size, exif); break;
    // The BMP and GIF readers take no Exif request, so for them the facts stay as they were
    // initialised.
    case PictureKind::bitmap: probed.Size = ReadBitmapSize(source, start, size); break;
    case PictureKind::png: probed.Size = ReadPngSize(bytes, exif); break;
    case PictureKind::gif: probed.Size = ReadGifSize(bytes); break;
    case PictureKind::webp: probed.Size = ReadWebpSize(bytes, exif); break;
    case PictureKind::tiff: probed.Size = ReadTiffSize(bytes, exif); break;
    case PictureKind::heif: probed.Size = ReadHeifSize(bytes, exif); break;
    case PictureKind::jxl: probed.Size = ReadJxlSize(bytes, exif); break;
    // Besides the header bytes, this reader gets the file itself and its size.
    case PictureKind::raw: probed.Size = ReadRawSize(bytes, &file, fileSize, exif); break;
    // Reached when neither content nor name picks a reader; the size stays at its default.
    case PictureKind::none: break;
  }
  return probed;
}

}  // namespace

PictureKind pictureKindOf(std::string_view name) {
  if (endsWithFolded(name, ".jpg") || endsWithFolded(name, ".jpeg")) return PictureKind::jpeg;
  if (endsWithFolded(name, ".bmp")) return PictureKind::bitmap;
  return PictureKind::none;
}

// The JPEG and BMP endings are settled by the shorter overload, which is why kEndings leaves them
// out. With the default formats its answer is final, even when it is none.
PictureKind pictureKindOf(std::string_view name, TPictureFormats formats) {
  const PictureKind kind = pictureKindOf(name);
  if (kind != PictureKind::none || formats == TPictureFormats::fmJpegBmp) return kind;
  // Every ending here holds a dot: a name without one is none of them.
  if (name.find('.') == std::string_view::npos) return PictureKind::none;
  for (const NamedKind& ending : kEndings) {
    if (endsWithFolded(name, ending.ending)) return ending.kind;
  }
  return PictureKind::none;
}

// Tests run in order and the first match wins. Those shown here check the size before they touch a
// byte, so a short block simply fails them.
PictureKind pictureKindOfContent(const uint8_t* bytes, size_t size, PictureKind named) {
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return PictureKind::jpeg;
  if (startsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return PictureKind::png;
  if (startsWith(bytes, size, "GIF87a", 6) || startsWith(bytes, size, "GIF89a", 6)) return PictureKind::gif;
  if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
    return PictureKind::webp;
  }
  // II marks little-endian and MM big-endian TIFF; `*` is 42, the classic version number, and `+`
  // is 43, BigTIFF.
  if (startsWith(bytes, size, "II*\0", 4) || startsWith(bytes, size, "MM\0*", 4) ||
      startsWith(bytes, size, "II+\0", 4) || startsWith(bytes, size, "MM\0+", 4)) {
    // Most camera raws are TIFF inside: their own reader knows the visible area.
    return named == PictureKind::raw ? PictureKind::raw : PictureKind::tiff;
  }
  if (const PictureKind iso = isoMediaKind(bytes, size); iso != PictureKind::none) return iso;
  // The bare codestream shares its first byte with JPEG; only the second, 0A against D8, tells
  // them apart.
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0x0A) return PictureKind::jxl;
  if (startsWith(bytes, size, "\0\0\0\x0CJXL \r\n\x87\n", 12)) return PictureKind::jxl;
  if (isRawSignature(bytes, size)) return PictureKind::raw;
  // Two plain letters are weak evidence, so BM is tried after the longer signatures.
  if (startsWith(bytes, size, "BM", 2)) return PictureKind::bitmap;
  return PictureKind::none;
}

// Goes by the name alone and so handles just JPEG and BMP. The file is opened relative to
// `listing`; `folder` serves only the error message.
TPictureSize probePicture(DirListing& listing, const TSearchRec& entry, ReadFile file,
                          std::string_view folder) {
  const PictureKind kind = pictureKindOf(entry.Name);
  // A FIFO or device named like a picture is never opened: it could block.
  if (kind == PictureKind::none || !entry.IsRegular) return {};
  if (!file.isOpen()) file = listing.openFile(entry.Name);
  if (!file.isOpen()) throw PictureError(cannotOpenText(folder, entry.Name));
  return probeOpenPicture(kind, file);
}

// Every kind but jpeg goes to the BMP reader, so callers must sort out `none` and the other kinds
// beforehand.
TPictureSize probeOpenPicture(PictureKind kind, ReadFile& file) {
  FileByteSource bytes(file);
  return kind == PictureKind::jpeg ? ReadJpegSize(bytes) : ReadBitmapSize(bytes);
}

// `fileSize` matters only on the fmAll path. Otherwise `kind` is taken as given and the content's
// signature is not consulted.
TProbed probeOpenPicture(PictureKind kind, ReadFile& file, uint64_t fileSize, const TProbeOptions& options) {
  if (options.Formats == TPictureFormats::fmAll) return probeAll(kind, file, fileSize, options);
  TProbed probed;
  const ExifWanted exif = exifWanted(probed, options);
  if (!exif) {
    probed.Size = probeOpenPicture(kind, file);
  } else if (kind == PictureKind::jpeg) {
    FileByteSource bytes(file);
    probed.Size = ReadJpegSize(bytes, exif);
  } else {
    // An Exif request changes nothing for a bitmap: its size is read and the facts stay empty.
    FileByteSource bytes(file);
    probed.Size = ReadBitmapSize(bytes);
  }
  return probed;
}

// Nothing is put between the two parts, so `folder` must end in its delimiter: "a/" and "b.jpg"
// give "Cannot open file a/b.jpg".
std::string cannotOpenText(std::string_view folder, std::string_view name) {
  std::string message = "Cannot open file ";
  message.append(folder);
  message.append(name);
  return message;
}

}  // namespace orvelta
