#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/file_time.h"

namespace orvelta {

// What every picture reader gives and raises: the size, the picture error
// and, as TFileTime, the capture date. The readers include this and no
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

// Goes up by one whenever a reader gives other results for the same file
// than before (a size read another way, a new message): a catalogue written
// by another generation's readers gives no results to a later run.
inline constexpr int kProbeGeneration = 1;

}  // namespace orvelta
