#pragma once

#include <string_view>

namespace orvelta {

enum class CaptionKind {
  progress,    // the file being processed; may be shown late or not at all
  writeError,  // "Schreibfehler !! (...)" after a write failed
  summary,     // "N Dateien belegen M Byte", the last caption of a walk
};

// What a run reports back: the window or the console exporter implements it.
class RunReporter {
 public:
  virtual ~RunReporter() = default;

  // Sets the status caption. `text` is valid only during the call.
  virtual void setStatusCaption(std::string_view text, CaptionKind kind) = 0;

  // Shows a numbered error message and returns when the user has seen it.
  virtual void showMessage(std::string_view text) = 0;
};

}  // namespace orvelta
