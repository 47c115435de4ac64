#pragma once

#include <cstdint>

#include "export/export_platform.h"
#include "export/outputs/row_sink.h"
#include "export/run_reporter.h"
#include "export/run_settings.h"
#include "platform/regional_settings.h"

namespace orvelta {

class EarlierCatalogue;

struct TRunResult {
  int32_t State = 0;  // 0, or the code of the first failure (1-4, 101, 102, 103)
  int64_t FileCount = 0;
  int64_t Total = 0;  // bytes of all files walked
  bool Stopped = false;  // the reporter stopped the walk before its end, or the sink before it kept its rows
  bool SinkStopped = false;  // the latter: the tables are complete, the sink kept nothing
  TReuseCounts Reuse;  // against `earlier`, for a walk that went to its end
};

// One export run: empties and opens both tables, walks the start folder,
// writes out and closes the tables, then reports the summary caption and
// shows the numbered message of a failure. A row that cannot be put on disk
// is a write failure of its table (101, 102) whenever its buffer is written
// out; 4 is only a close that fails once every row is written. A
// PictureError ends the run at once without summary or message and is passed
// on (unless the settings keep going past a picture that can't be read);
// both tables are closed first, so the rows written before it stay on disk.
// A walk the reporter stops (RunReporter::stopRequested) ends on a whole
// row; the tables are written out and closed as after a whole walk, no
// summary is reported, and the numbered message of a failure still is. A
// table that cannot be created or opened is named to the reporter with the
// system's reason before its numbered message.
// A `sink` sees every row as it is written; once the walk is over and the
// tables are closed without a failure it is told to finish, before the
// summary, and a sink that fails to gives state 103. A stop the sink sees
// before it has put its rows in place ends the run as stopped (no summary),
// with the tables complete; one that comes after that comes after the run.
// With `earlier`, a picture unchanged since that catalogue was written
// takes its results from it and is not opened; the rows come out as without
// it, and the sink is told what was reused before it finishes.
TRunResult runExport(const TRunSettings& settings, ExportPlatform& platform,
                     const TRegionalSettings& regional, RunReporter& reporter,
                     RowSink* sink = nullptr, EarlierCatalogue* earlier = nullptr);

}  // namespace orvelta
