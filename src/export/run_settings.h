#pragma once

#include <string>

#include "export/pictures/picture_types.h"

namespace orvelta {

// How paths are written into the tables: the index of the path form radio item.
enum TPathMode : int {
  pmAbsolute = 0,      // the full path, start folder as the user typed it
  pmRelative = 1,      // relative to the start folder
  pmRelativeUp = 2,    // "../" + relative
  pmRelativeUpUp = 3,  // "../../" + relative
};

inline constexpr int kReadAheadAuto = -1;
inline constexpr int kNetworkReadAheadThreads = 16;

// The options of one export run, read once before it starts; a run never
// sees them change.
struct TRunSettings {
  std::string StartPath;        // ends in the path delimiter
  std::string PhotoTablePath;   // StartPath + "Fotos_Vemlo.txt"
  std::string SeriesTablePath;  // StartPath + "Serien_Vemlo.txt"
  std::string Separator = ";";  // one character, UTF-8 encoded
  TPathMode PathMode = pmRelative;
  bool QuotePaths = false;
  bool WithExtension = true;
  bool WithSize = true;
  bool WithDimensions = true;
  bool WithDate = true;
  // A picture whose header can't be read gets 0 and 0 and the walk goes on,
  // in place of the error ending the run (the console's --keep-going).
  bool KeepGoing = false;
  // Both tables as CSV: a header row, fields enclosed in quotes where they
  // need it, a byte-order mark (the console's --csv).
  bool Csv = false;
  // Threads that look up entries and probe pictures ahead of the walk;
  // kReadAheadAuto picks a number for this machine, 0 has the walk do all.
  int ReadAheadThreads = kReadAheadAuto;
  // The console's --formats: which names are probed for width and height.
  TPictureFormats Formats = TPictureFormats::fmJpegBmp;
  // One more column after the date column: the Exif date the photo was
  // taken (the console's --capture-date).
  bool WithCaptureDate = false;
};

// The number of read-ahead threads a run with `settings` starts: as asked,
// or for kReadAheadAuto kNetworkReadAheadThreads when the start folder is on
// a network share and otherwise one per processor besides the walk's own and
// those of `busyThreads`, other threads of the run that keep a processor busy
// (at least one).
int readAheadWorkers(const TRunSettings& settings, int busyThreads = 0);

// Whether a run with `settings` adapts its read-ahead to the disk, and with
// how many spare threads at most, started while its picture reads wait for
// the device on top of readAheadWorkers(): -1 (no adapting) for a count
// asked for and on a share (which starts kNetworkReadAheadThreads already),
// else up to kNetworkReadAheadThreads in all (0 or more).
int readAheadSpare(const TRunSettings& settings, int busyThreads = 0);

inline constexpr const char* kPhotoTableName = "Fotos_Vemlo.txt";
inline constexpr const char* kSeriesTableName = "Serien_Vemlo.txt";

// Settings for a start folder with every other option at its default.
// Appends the path delimiter to `startPath` when it is missing and derives
// both table paths from it.
TRunSettings defaultSettingsFor(std::string startPath);

// Appends the path delimiter when `path` does not end in one.
void normaliseStartPath(std::string& path);

// Derives both table paths from StartPath.
void deriveTablePaths(TRunSettings& settings);

// Before a run, from the window or the console alike: a relative StartPath
// becomes a full path from the current folder ("." and ".." kept as typed,
// links not resolved), then both table paths are derived. False, with the
// system's reason in `error`, when the current folder can't be told.
bool prepareStartPath(TRunSettings& settings, std::string& error);

}  // namespace orvelta
