#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/file_time.h"

namespace orvelta {

// What every picture reader gives and raises: the size, the picture error
// and, as TFileTime, the capture date; and what an Exif block tells beside
// the date. The readers include this and no
// reader or probe above them.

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

// Which files the picture probe reads: those named .jpg, .jpeg and .bmp,
// or with fmAll also the other picture and camera raw endings, the content
// then choosing the reader.
enum class TPictureFormats { fmJpegBmp, fmAll };

// What a picture's Exif block says about the shot; each field absent where
// the block has none or holds one that can't be right. Texts are the bytes
// as the block holds them, up to their first NUL and at most
// kExifTextMax bytes (a cut never splits a UTF-8 sequence), never empty;
// they are not checked to be UTF-8. Numbers are finite and in range.
struct TExifFacts {
  std::optional<TFileTime> Captured;  // DateTimeOriginal: the camera's clock
  // OffsetTimeOriginal, the offset of that clock from UTC: "+02:00",
  // "-05:30"; exactly a sign, two digits, ':' and two digits.
  std::optional<std::string> CapturedOffset;
  std::optional<std::string> Make;
  std::optional<std::string> Model;
  std::optional<std::string> LensModel;
  std::optional<int> Orientation;  // 1 to 8
  // Decimal degrees, south and west negative; both or neither.
  std::optional<double> Latitude;
  std::optional<double> Longitude;
  std::optional<double> Altitude;  // metres, below sea level negative
};

inline constexpr size_t kExifTextMax = 255;

// What a reader is asked to take from a picture's Exif block: nothing, the
// capture date alone (which reads the least), or every fact.
class ExifWanted {
 public:
  ExifWanted(std::nullptr_t = nullptr) {}
  ExifWanted(std::optional<TFileTime>* date) : date_(date) {}
  ExifWanted(TExifFacts* facts) : facts_(facts) {}

  explicit operator bool() const { return date_ != nullptr || facts_ != nullptr; }
  std::optional<TFileTime>* date() const { return date_; }
  TExifFacts* facts() const { return facts_; }

 private:
  std::optional<TFileTime>* date_ = nullptr;
  TExifFacts* facts_ = nullptr;
};

// Goes up by one whenever a reader gives other results for the same file
// than before (a size read another way, a new message): a catalogue written
// by another generation's readers gives no results to a later run.
inline constexpr int kProbeGeneration = 1;

}  // namespace orvelta
