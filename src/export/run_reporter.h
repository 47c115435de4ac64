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

  // The picture at `path` (as the progress caption shows it) could not be
  // read; `message` is its error's own text. Called where its dimension
  // columns would be written: before the error ends the run or, when the
  // settings keep going, before its row is written with 0 and 0. A reporter
  // that shows the error where it ends the run need not do anything here.
  virtual void pictureFailed(std::string_view /*path*/, std::string_view /*message*/) {}

  // The table at `path` could not be created or opened; `reason` is the
  // system's words for why (empty when the platform can't tell). Called
  // before the numbered message, which stays what it would be without it.
  virtual void tableFailed(std::string_view /*path*/, std::string_view /*reason*/) {}

  // Asked by the walk before each entry, from the run's own thread: true
  // ends the walk there, after the row last written. The run then writes
  // out and closes both tables, so every photo row has its series row, and
  // reports no summary. Must be cheap: it is asked once per entry.
  virtual bool stopRequested() { return false; }

  // The folder at `path` (as the progress caption shows paths) is the start
  // folder or one between it and the folder listing it: the walk does not
  // enter it, and the run goes on as if it could not be listed.
  virtual void ownAncestorSkipped(std::string_view /*path*/) {}
};

}  // namespace orvelta
