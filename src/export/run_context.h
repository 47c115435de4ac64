#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "export/outputs/row_sink.h"
#include "export/run_reporter.h"
#include "export/run_settings.h"
#include "platform/regional_settings.h"
#include "platform/table_file.h"

namespace orvelta {

class EarlierCatalogue;
class ExportPlatform;
class ReadAhead;
class RowSink;

// What one run shares between its steps; made fresh for every run.
struct TRunContext {
  TRunContext(const TRunSettings& settings, ExportPlatform& platform,
              const TRegionalSettings& regional, RunReporter& reporter)
      : Settings(settings), Platform(platform), Regional(regional), Reporter(reporter) {}

  const TRunSettings& Settings;
  ExportPlatform& Platform;
  const TRegionalSettings& Regional;
  RunReporter& Reporter;

  std::string Quote;       // '"' when paths are quoted, else empty
  std::string LastFolder;  // folder of the previous file written
  std::string SeriesName;  // series name of LastFolder, as written
  int64_t FileCount = 0;   // files met by the walk
  int32_t State = 0;       // run state code
  bool Stopped = false;    // the reporter asked the walk to stop before its end
  // In this order: on the way out the series table goes first, as
  // closeTables() in export_run.cpp releases them.
  std::unique_ptr<TableFile> PhotoTable;
  std::unique_ptr<TableFile> SeriesTable;
  std::string Row;      // the row under construction; keeps its capacity
  std::string Caption;  // the caption under construction; keeps its capacity
  int32_t Width = 0;
  int32_t Height = 0;
  ReadAhead* Ahead = nullptr;  // the walk's read-ahead, while it walks
  RowSink* Sink = nullptr;     // sees every row written, when a writer wants them
  EarlierCatalogue* Earlier = nullptr;  // whose results unchanged pictures take, when there is one
  TReuseCounts Reuse;                   // the walk's counts against it (Gone at the end)
  int64_t EarlierFiles = 0;             // files met that it has a row of
  // The CSV form's and the sink's texts, line breaks kept; they keep their
  // capacity too.
  std::string PathText;    // the photo path
  std::string SeriesText;  // the series name of LastFolder
  std::string Extension;   // the photo's extension
  std::string ErrorText;   // the picture error's message
  std::string Field;       // one field before it goes into the row
};

}  // namespace orvelta
