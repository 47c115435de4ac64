#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "export/outputs/row_sink.h"
#include "export/run_reporter.h"
#include "export/run_settings.h"
#include "platform/file_replace.h"
#include "platform/worker_threads.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvelta {

// What PRAGMA user_version says of a catalogue's tables: a later run takes
// results only from a catalogue of this schema.
inline constexpr int kCatalogueSchemaVersion = 1;

// The rows of one run as an SQLite database at `path`, for queries instead
// of an import:
//   series(id, name, folder)                      one row per series row
//   photos(id, series_id -> series.id, path, name, ...)
//                                                 one row per photo row, with
//                                                 the columns of kPhotoColumns
//   runs(...)                                     the run itself, after the
//                                                 earlier runs it carries on
// The photos' last columns say what a later run tells an unchanged file by
// (stamp_*, file_*: NULL for a picture that could not be opened), the
// picture error's message and the run the row was first seen in.
// in the tables' order, names byte for byte with their line breaks; the
// columns the settings leave out are NULL.
//
// Everything goes into a new file beside `path` in one transaction, and
// that file takes the place of `path` only in finish(): a catalogue that
// goes without a successful finish (the run failed, ended on an error, or
// the database could not be written) removes its file and leaves whatever
// was at `path` untouched. A process killed during the run leaves its
// `path`.tmp-* file behind, and `path` untouched too. A symbolic link at
// `path` stays: the file it leads to is replaced, and beside that file the
// new one is written. The new file keeps the permission bits of the one it
// replaces.
//
// The rows are inserted on a thread of the catalogue's own, in batches
// handed over from the walk, so that the walk does not wait for the
// database; finish() waits for the last batch. Where the walk's thread has
// a processor of its own, the writer keeps off that processor: woken by
// the walk, it would otherwise often run there and keep the walk waiting.
class SqliteCatalogue final : public RowSink {
 public:
  // `version` goes into the runs table with the settings. `carryRunsFrom`:
  // the catalogue at `path` this one is made from, whose runs rows it keeps
  // (their ids too); empty for a catalogue of its own.
  SqliteCatalogue(std::string path, const TRunSettings& settings, std::string_view version,
                  const std::string& carryRunsFrom = {});
  ~SqliteCatalogue() override;
  SqliteCatalogue(const SqliteCatalogue&) = delete;
  SqliteCatalogue& operator=(const SqliteCatalogue&) = delete;

  void seriesRow(const TSeriesFacts& series) override;
  void photoRow(const TPhotoFacts& photo) override;
  // Stopped when `reporter` asks to stop once the last rows are in or once
  // the new file is on the disk: the rename is the last step, and a stop
  // after it comes after a whole run.
  SinkEnd finish(int64_t fileCount, int64_t total, RunReporter& reporter) override;
  void reuseCounted(const TReuseCounts& counts) override { counts_ = counts; }
  // The writer: inserting the rows takes about as long as the walk.
  int busyThreads() const override { return writer_ != nullptr ? 1 : 0; }

  // Why the database could not be written ("disk I/O error", "database or
  // disk is full", the system's reason for a failed rename); empty while it
  // can.
  const std::string& error() const { return error_; }

 private:
  // Rows waiting for the writer. Their texts are in `texts`, one after the
  // other, and their lengths in `lengths`: a series row's name and folder, a
  // photo row's text columns that the catalogue writes, in the columns'
  // order.
  struct PendingRow {
    bool isSeries = false;
    int64_t seriesId = 0;
    size_t firstText = 0;  // where its texts start: in the batch's lengths,
    size_t textsAt = 0;    // and in its texts
    TPhotoFacts photo;  // its texts empty: they are in the batch
  };
  struct Batch {
    std::vector<PendingRow> rows;
    std::string texts;
    std::vector<uint32_t> lengths;
    bool empty() const { return rows.empty(); }
    void keep(std::string_view text) {
      texts.append(text);
      lengths.push_back(static_cast<uint32_t>(text.size()));
    }
    void clear() {
      rows.clear();
      texts.clear();
      lengths.clear();
    }
  };

  void handOver();
  Batch newBatch() const;
  void writeBatches();
  class RowTexts;
  void insert(const Batch& batch);
  // Binds `row` as the `slot`-th row of the photo INSERT `s`.
  void bindPhoto(sqlite3_stmt* s, size_t slot, const Batch& batch, const PendingRow& row);
  void stopWriter();
  bool carryRuns(const std::string& earlierPath);
  bool run(const char* sql);
  bool stepped(sqlite3_stmt* statement);
  void failWithDatabaseError();
  void discard();

  std::string path_;
  std::string tempPath_;
  const TRunSettings& settings_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertSeries_ = nullptr;
  sqlite3_stmt* insertPhoto_ = nullptr;   // one photo row
  sqlite3_stmt* insertPhotos_ = nullptr;  // kRowsPerInsert of them
  size_t catalogueColumns_ = 0;           // parameters of one photo row
  int64_t seriesId_ = 0;
  int64_t pictureFailures_ = 0;
  int64_t runId_ = 0;
  TReuseCounts counts_;
  // The photos table's columns the settings include, each with its
  // parameter in insertPhoto_: the others are never bound, so they stay
  // NULL.
  struct Bound {
    size_t column;  // in kPhotoColumns
    int parameter;
  };
  std::vector<Bound> bound_;
  // The texts of those columns, in the same order: photoRow() keeps them.
  std::vector<std::string_view TPhotoFacts::*> keptTexts_;
  // Every text of a photo row, emptied in the pending row.
  std::vector<std::string_view TPhotoFacts::*> textMembers_;
  // The writer's ISO 8601 texts, one for each column of each row of an
  // INSERT, bound without a copy until it is stepped; room for any year.
  struct DateText {
    char text[96];
  };
  std::vector<DateText> dateTexts_;
  std::string error_;     // the walk's thread's, or the writer's once it is joined

  // The walk fills `filling_` and puts it at the end of `queued_`, waiting
  // while that is full; the writer takes all of `queued_` at once and gives
  // the batches back, cleared, to `spare_`, whose allocations the walk fills
  // again.
  Batch filling_;
  std::vector<Batch> queued_;
  std::vector<Batch> spare_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool ending_ = false;       // no more batches come
  bool writerFailed_ = false;
  // The processors the process may use, and the one the walk is bound to
  // once it is (-1 before): the writer keeps off it.
  std::vector<int> processors_;
  int walkProcessor_ = -1;
  bool walkAsked_ = false;  // the walk's own
  bool writerPlaced_ = false;  // the writer's own
  std::unique_ptr<WriteBack> writeBack_;  // the writer's
  std::unique_ptr<WorkerThreads> writer_;
};

}  // namespace orvelta
