#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dir_listing.h"
#include "platform/file_time.h"

namespace orvelta {

class RunReporter;

// What a series row says, for a writer that keeps the rows in another form.
// Texts hold the names byte for byte, line breaks kept, without the quotes
// of --quote; they are valid only during the call.
struct TSeriesFacts {
  std::string_view Name;    // the series name in the run's path form
  std::string_view Folder;  // the folder relative to the start folder, no final delimiter
};

// What a photo row says, the same way. Every column is given, also those the
// settings leave out of the table; the writer leaves them out itself. The
// columns are those of kPhotoColumns (photo_columns.h), which says where
// each one's value is here.
struct TPhotoFacts {
  std::string_view Path;       // the photo path in the run's path form
  std::string_view Series;     // the series name, as TSeriesFacts::Name
  std::string_view Name;       // the file's own name
  std::string_view Extension;  // lower-cased A to Z, empty when there is none
  int64_t Size = 0;
  int64_t Width = 0;  // 0 and 0 unless the probe read them
  int64_t Height = 0;
  bool PictureFailed = false;  // its header could not be read, and the run went on
  std::optional<TFileTime> Time;      // the file's own; always there
  std::optional<TFileTime> Captured;  // the Exif capture date, when asked for and found
  // What else the Exif block tells, with the capture date: texts empty and
  // numbers absent where it tells nothing.
  std::string_view CameraMake;
  std::string_view CameraModel;
  std::string_view LensModel;
  std::optional<int64_t> Orientation;  // 1 to 8
  std::optional<double> Latitude;      // decimal degrees, south negative
  std::optional<double> Longitude;     // decimal degrees, west negative
  std::optional<double> Altitude;      // metres, below sea level negative
  std::string_view CapturedOffset;     // "+02:00": the camera clock's offset from UTC
  // What a later run tells the unchanged file by: its size, its stamp and
  // its identity as listed (the identity where the listing knows it); none
  // of them where the row is to be probed again whatever becomes of the
  // file (a picture that could not be opened).
  std::optional<int64_t> StampSize;
  std::optional<int64_t> StampModified;
  std::optional<int64_t> StampChanged;
  std::optional<int64_t> FileDevice;
  std::optional<int64_t> FileInode;
  std::string_view Error;  // the picture error's message, when PictureFailed; else empty
  int64_t FirstRun = 0;    // the earlier run the file was first seen in; 0: this one
};

// How the files of a run relate to the catalogue it took results from:
// pictures whose results were taken from it (reused) or read (probed), and
// files it had no row of (new), had a row of but changed since (changed) or
// no longer finds (gone).
struct TReuseCounts {
  int64_t Reused = 0;
  int64_t Probed = 0;
  int64_t New = 0;
  int64_t Changed = 0;
  int64_t Gone = 0;
};

// How a sink's finish() ended.
enum class SinkEnd {
  kept,     // the rows are in place
  failed,   // they could not be kept
  stopped,  // a stop came first: whatever was there before stays
};

// Sees every row a run writes, in the order the tables get them: a series
// row before the photo rows that follow it.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void seriesRow(const TSeriesFacts& series) = 0;
  virtual void photoRow(const TPhotoFacts& photo) = 0;
  // Called once the walk is over and both tables are complete and closed
  // without a failure, before the summary. Failed: the run ends with state
  // 103. A sink asks `reporter.stopRequested()` before it puts its rows in
  // place; stopped: it left what was there before, and the run ends as a
  // stopped one, without a summary. A run that fails or ends on an error
  // never calls it.
  virtual SinkEnd finish(int64_t fileCount, int64_t total, RunReporter& reporter) = 0;
  // Called before finish() with what the walk counted.
  virtual void reuseCounted(const TReuseCounts& /*counts*/) {}
  // Threads of the sink's own that keep a processor busy while the run
  // lasts: the read-ahead leaves them that many processors.
  virtual int busyThreads() const { return 0; }
};

}  // namespace orvelta
