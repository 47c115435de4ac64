#include "export/export_run.h"

#include <algorithm>

#include "export/folder_walk.h"
#include "export/outputs/earlier_catalogue.h"
#include "export/messages.h"
#include "export/rows.h"
#include "export/run_context.h"
#include "export/text/text.h"

namespace orvelta {
namespace {

// Released in the reverse order of creation: a second run into the folder
// creates the photo table first, so it fails on that one until both are
// free. Released the other way round, it could lock and empty the photo
// table in the moment before the series table fell free, and only then fail.
void closeTables(TRunContext& run) {
  run.SeriesTable->close();
  run.PhotoTable->close();
}

// Rows wait in the tables' buffers until the walk is over; one that cannot
// be put on disk then is a write failure of its table, as it would have
// been had it been written at once. The first failure stands.
void flushTables(TRunContext& run) {
  if (run.State == 0) {
    run.PhotoTable->flush();
    if (run.PhotoTable->takeIoResult() != 0) run.State = 102;
  }
  if (run.State == 0) {
    run.SeriesTable->flush();
    if (run.SeriesTable->takeIoResult() != 0) run.State = 101;
  }
}

int takeBothResults(TRunContext& run) {
  const int photo = run.PhotoTable->takeIoResult();
  const int series = run.SeriesTable->takeIoResult();
  return photo != 0 ? photo : series;
}

}  // namespace

TRunResult runExport(const TRunSettings& settings, ExportPlatform& platform,
                     const TRegionalSettings& regional, RunReporter& reporter, RowSink* sink,
                     EarlierCatalogue* earlier) {
  TRunContext run(settings, platform, regional, reporter);
  run.Sink = sink;
  run.Earlier = earlier;
  run.Quote = settings.QuotePaths ? "\"" : "";
  run.PhotoTable = platform.newTableFile();
  run.SeriesTable = platform.newTableFile();

  run.PhotoTable->create(settings.PhotoTablePath);
  run.PhotoTable->close();
  if (run.PhotoTable->takeIoResult() != 0) {
    reporter.tableFailed(settings.PhotoTablePath, run.PhotoTable->failureReason());
    run.State = 1;
  }

  if (run.State == 0) {
    run.SeriesTable->create(settings.SeriesTablePath);
    run.SeriesTable->close();
    if (run.SeriesTable->takeIoResult() != 0) {
      reporter.tableFailed(settings.SeriesTablePath, run.SeriesTable->failureReason());
      run.State = 2;
    }
  }

  if (run.State == 0) {
    run.PhotoTable->openAppend(settings.PhotoTablePath);
    run.SeriesTable->openAppend(settings.SeriesTablePath);
    const int photo = run.PhotoTable->takeIoResult();
    const int series = run.SeriesTable->takeIoResult();
    if (photo != 0) reporter.tableFailed(settings.PhotoTablePath, run.PhotoTable->failureReason());
    if (series != 0) reporter.tableFailed(settings.SeriesTablePath, run.SeriesTable->failureReason());
    if (photo != 0 || series != 0) run.State = 3;
  }
  if (run.State == 0 && settings.Csv) writeHeaderRows(run);

  int64_t total = 0;
  bool walked = false;
  if (run.State == 0) {
    try {
      total = ScanFolder(run, settings.StartPath);
    } catch (...) {
      // Keep every row written so far, and leave the tables free for the next run.
      closeTables(run);
      takeBothResults(run);
      throw;
    }
    walked = true;
    flushTables(run);
  }

  closeTables(run);
  const int closeResult = takeBothResults(run);
  if (run.State == 0 && closeResult != 0) run.State = 4;
  // A stopped walk's rows are incomplete: the sink keeps what it had before.
  bool sinkStopped = false;
  if (walked && !run.Stopped) {
    if (earlier != nullptr) run.Reuse.Gone = std::max<int64_t>(0, earlier->photoCount() - run.EarlierFiles);
    if (sink != nullptr) sink->reuseCounted(run.Reuse);
  }
  // Let go before the sink replaces it: Windows replaces no file held open.
  if (earlier != nullptr) earlier->close();
  if (walked && !run.Stopped && run.State == 0 && sink != nullptr) {
    switch (sink->finish(run.FileCount, total, reporter)) {
      case SinkEnd::kept: break;
      case SinkEnd::failed: run.State = kRowSinkFailed; break;
      case SinkEnd::stopped: run.Stopped = sinkStopped = true; break;
    }
  }

  // Reported once the tables are complete on disk: whatever becomes of the
  // reporter's output, no row depends on it.
  // A stopped walk's figures are not those of the tree: no summary.
  if (walked && !run.Stopped) {
    std::string summary;
    appendDecimal(summary, run.FileCount);
    summary += " Dateien belegen ";
    appendDecimal(summary, total);
    summary += " Byte";
    reporter.setStatusCaption(summary, CaptionKind::summary);
  }
  if (run.State > 0) reporter.showMessage(runErrorText(run.State));
  return {run.State, run.FileCount, total, run.Stopped, sinkStopped, run.Reuse};
}

}  // namespace orvelta
