#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/row_sink.h"
#include "export/run_settings.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvelta {

// The rows of one run as an SQLite database at `path`, for queries instead
// of an import:
//   series(id, name, folder)                      one row per series row
//   photos(id, series_id -> series.id, path, name, extension, size, width,
//          height, modified, captured)            one row per photo row
//   runs(...)                                     the run itself
// in the tables' order, names byte for byte with their line breaks; the
// columns the settings leave out are NULL.
//
// Everything goes into a new file beside `path` in one transaction, and
// that file takes the place of `path` only in finish(): a catalogue that
// goes without a successful finish (the run failed, ended on an error, or
// the database could not be written) removes its file and leaves whatever
// was at `path` untouched. A process killed during the run leaves its
// `path`.tmp-* file behind, and `path` untouched too.
class SqliteCatalogue final : public RowSink {
 public:
  // `version` goes into the runs table with the settings.
  SqliteCatalogue(std::string path, const TRunSettings& settings, std::string_view version);
  ~SqliteCatalogue() override;
  SqliteCatalogue(const SqliteCatalogue&) = delete;
  SqliteCatalogue& operator=(const SqliteCatalogue&) = delete;

  void seriesRow(const TSeriesFacts& series) override;
  void photoRow(const TPhotoFacts& photo) override;
  bool finish(int64_t fileCount, int64_t total) override;

  // Why the database could not be written ("disk I/O error", "database or
  // disk is full", the system's reason for a failed rename); empty while it
  // can.
  const std::string& error() const { return error_; }

 private:
  bool run(const char* sql);
  bool stepped(sqlite3_stmt* statement);
  void failWithDatabaseError();
  void discard();

  std::string path_;
  std::string tempPath_;
  const TRunSettings& settings_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertSeries_ = nullptr;
  sqlite3_stmt* insertPhoto_ = nullptr;
  int64_t seriesId_ = 0;
  int64_t pictureFailures_ = 0;
  std::string modified_;  // the ISO 8601 text under construction
  std::string error_;
};

}  // namespace orvelta
