#include "export/outputs/sqlite_catalogue.h"

#include <sqlite3.h>

#include <charconv>

#include "export/outputs/photo_columns.h"
#include "export/outputs/sqlite_setup.h"
#include "export/text/text.h"
#include "platform/file_identity.h"
#include "platform/file_replace.h"
#include "platform/memory_pages.h"

namespace orvelta {
namespace {

// The console exporter's exit status for a run that went past pictures it
// could not read; the runs table records what the run ended with.
constexpr int kPictureFailuresStatus = 90;

// The file is new and nobody else reads it until it is renamed into place,
// so it needs neither a journal nor syncs before that; the one sync comes
// with the rename. The indices are kept up as the rows go in, on the
// writer's thread: built at the end, they would make the run wait for them.
// The photos table goes between the series and the runs table.
constexpr const char* kSchemaBeforePhotos = R"(
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
PRAGMA locking_mode = EXCLUSIVE;
PRAGMA temp_store = MEMORY;
PRAGMA page_size = 16384;
PRAGMA cache_size = -2048;
BEGIN;
CREATE TABLE series (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  folder TEXT NOT NULL
);
)";
constexpr const char* kSchemaAfterPhotos = R"(CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  start_folder TEXT NOT NULL,
  path_form TEXT NOT NULL,
  quote INTEGER NOT NULL,
  separator TEXT NOT NULL,
  with_extension INTEGER NOT NULL,
  with_size INTEGER NOT NULL,
  with_dimensions INTEGER NOT NULL,
  with_date INTEGER NOT NULL,
  keep_going INTEGER NOT NULL,
  csv INTEGER NOT NULL,
  threads INTEGER,
  formats TEXT NOT NULL,
  capture_date INTEGER NOT NULL,
  version TEXT NOT NULL,
  started TEXT NOT NULL,
  ended TEXT,
  files INTEGER,
  bytes INTEGER,
  exit_status INTEGER,
  probe_generation INTEGER,
  files_reused INTEGER,
  files_probed INTEGER,
  files_new INTEGER,
  files_changed INTEGER,
  files_gone INTEGER
);
CREATE INDEX photos_series_id ON photos(series_id);
CREATE INDEX photos_extension ON photos(extension);
CREATE INDEX series_folder ON series(folder);
)";

// The catalogue's columns of kPhotoColumns.
bool inCatalogue(const TPhotoColumn& column) { return column.CatalogueColumn != nullptr; }

std::string schemaSql() {
  std::string sql = kSchemaBeforePhotos;
  sql += "CREATE TABLE photos (\n  id INTEGER PRIMARY KEY";
  for (const TPhotoColumn& column : kPhotoColumns) {
    if (!inCatalogue(column)) continue;
    sql += ",\n  ";
    sql += column.CatalogueColumn;
  }
  sql += "\n);\n";
  sql += kSchemaAfterPhotos;
  return sql;
}

// An INSERT of `rows` photo rows at once.
std::string insertPhotoSql(size_t rows) {
  std::string names;
  std::string values;
  for (const TPhotoColumn& column : kPhotoColumns) {
    if (!inCatalogue(column)) continue;
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += column.catalogueName();
    values += '?';
  }
  std::string sql = "INSERT INTO photos (" + names + ") VALUES ";
  for (size_t row = 0; row < rows; ++row) {
    if (row > 0) sql += ", ";
    sql += "(" + values + ")";
  }
  return sql;
}

// Whether the catalogue keeps the text of `column` for a run with
// `settings`: the writer binds NULL for a column that is left out.
bool keepsText(const TPhotoColumn& column, const TRunSettings& settings) {
  return column.Value.Text != nullptr && inCatalogue(column) && column.includedBy(settings);
}

// Rows handed to the writer at a time: few hand-overs, little memory. A
// batch is handed over early where its texts fill the room made for them
// (paths of a deep tree).
constexpr size_t kBatchRows = 1024;
constexpr size_t kBatchTextBytes = kBatchRows * 192;
constexpr size_t kBatchTextBytesOver = 16384;  // the last row's, past kBatchTextBytes
// Series rows come between photo rows, some more a batch.
constexpr size_t kBatchRowsRoom = kBatchRows + 32;
// Photo rows inserted by one statement: each statement's own work is done
// once for them all, which took inserting 100,000 rows from 160 to 130 ms
// of the writer's time; the rows left at the end of a batch go in one by
// one.
constexpr size_t kRowsPerInsert = 16;
// Batches the walk may hand over before the writer has taken them: the
// writer keeps up over the run, but not at every moment, as when the read-
// ahead's workers take its processors for a while. Some 4 MB at most.
constexpr size_t kQueuedBatches = 8;

constexpr const char* kLocalNow = "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')";

const char* pathFormName(TPathMode mode) {
  switch (mode) {
    case pmAbsolute: return "absolute";
    case pmRelative: return "relative";
    case pmRelativeUp: return "up";
    case pmRelativeUpUp: return "upup";
  }
  return "relative";
}

// Binds the bytes of `text`, which outlive the statement's step. An empty
// text stays a text, not NULL.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                    SQLITE_STATIC);
}

// Writes `value` with at least `width` digits, a '-' before a negative
// one; returns the end.
char* putDigits(char* out, int64_t value, int width) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  char digits[20];
  char* const end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  for (int i = static_cast<int>(end - digits); i < width; ++i) *out++ = '0';
  for (const char* d = digits; d != end; ++d) *out++ = *d;
  return out;
}

// "2005-06-19T14:03:22", the file's local time as the date column has it,
// written into `text`, which has room for any year.
std::string_view isoTime(const TFileTime& time, char* text) {
  char* out = putDigits(text, time.year, 4);
  *out++ = '-';
  out = putDigits(out, time.month, 2);
  *out++ = '-';
  out = putDigits(out, time.day, 2);
  *out++ = 'T';
  out = putDigits(out, time.hour, 2);
  *out++ = ':';
  out = putDigits(out, time.minute, 2);
  *out++ = ':';
  out = putDigits(out, time.second, 2);
  return std::string_view(text, static_cast<size_t>(out - text));
}

}  // namespace

SqliteCatalogue::SqliteCatalogue(std::string path, const TRunSettings& settings, std::string_view version,
                                 const std::string& carryRunsFrom)
    : path_(followLinks(path)), settings_(settings) {
  if (!setUpSqlite(error_) || !createFileBeside(path_, tempPath_, error_)) return;
  if (sqlite3_open_v2(tempPath_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    failWithDatabaseError();
    return;
  }
  if (!run(schemaSql().c_str())) return;
  const std::string schemaVersion = "PRAGMA user_version = " + std::to_string(kCatalogueSchemaVersion);
  if (!run(schemaVersion.c_str())) return;
  if (!carryRunsFrom.empty() && !carryRuns(carryRunsFrom)) return;

  sqlite3_stmt* runRow = nullptr;
  const std::string insertRun =
      std::string("INSERT INTO runs (start_folder, path_form, quote, separator, with_extension, with_size, "
                  "with_dimensions, with_date, keep_going, csv, threads, version, formats, capture_date, "
                  "probe_generation, started) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ") +
      kLocalNow + ")";
  if (sqlite3_prepare_v2(db_, insertRun.c_str(), -1, &runRow, nullptr) != SQLITE_OK) {
    failWithDatabaseError();
    return;
  }
  bindText(runRow, 1, settings.StartPath);
  sqlite3_bind_text(runRow, 2, pathFormName(settings.PathMode), -1, SQLITE_STATIC);
  sqlite3_bind_int(runRow, 3, settings.QuotePaths);
  bindText(runRow, 4, settings.Separator);
  sqlite3_bind_int(runRow, 5, settings.WithExtension);
  sqlite3_bind_int(runRow, 6, settings.WithSize);
  sqlite3_bind_int(runRow, 7, settings.WithDimensions);
  sqlite3_bind_int(runRow, 8, settings.WithDate);
  sqlite3_bind_int(runRow, 9, settings.KeepGoing);
  sqlite3_bind_int(runRow, 10, settings.Csv);
  if (settings.ReadAheadThreads != kReadAheadAuto) sqlite3_bind_int(runRow, 11, settings.ReadAheadThreads);
  bindText(runRow, 12, version);
  sqlite3_bind_text(runRow, 13, settings.Formats == TPictureFormats::fmAll ? "all" : "jpeg-bmp", -1, SQLITE_STATIC);
  sqlite3_bind_int(runRow, 14, settings.WithCaptureDate);
  sqlite3_bind_int(runRow, 15, kProbeGeneration);
  const bool inserted = stepped(runRow);
  sqlite3_finalize(runRow);
  if (!inserted) return;
  runId_ = sqlite3_last_insert_rowid(db_);

  if (sqlite3_prepare_v2(db_, "INSERT INTO series (id, name, folder) VALUES (?, ?, ?)", -1, &insertSeries_,
                         nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, insertPhotoSql(1).c_str(), -1, &insertPhoto_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, insertPhotoSql(kRowsPerInsert).c_str(), -1, &insertPhotos_, nullptr) != SQLITE_OK) {
    failWithDatabaseError();
    return;
  }
  int parameter = 0;
  for (size_t c = 0; c < kPhotoColumns.size(); ++c) {
    if (!inCatalogue(kPhotoColumns[c])) continue;
    ++parameter;
    if (kPhotoColumns[c].includedBy(settings_)) bound_.push_back({c, parameter});
    ++catalogueColumns_;
    if (keepsText(kPhotoColumns[c], settings_)) keptTexts_.push_back(kPhotoColumns[c].Value.Text);
  }
  for (const TPhotoColumn& column : kPhotoColumns) {
    if (column.Value.Text != nullptr) textMembers_.push_back(column.Value.Text);
  }
  dateTexts_.resize(kPhotoColumns.size() * kRowsPerInsert);
  filling_ = newBatch();
  writeBack_ = std::make_unique<WriteBack>(tempPath_);
  processors_ = threadProcessors();
  writer_ = std::make_unique<WorkerThreads>(1, [this] { writeBatches(); });
  if (writer_->count() == 0) {
    writer_.reset();
    error_ = "no thread to write the database with";
  }
}

SqliteCatalogue::~SqliteCatalogue() {
  stopWriter();
  discard();
}

void SqliteCatalogue::seriesRow(const TSeriesFacts& series) {
  ++seriesId_;
  if (writer_ == nullptr) return;
  PendingRow& row = filling_.rows.emplace_back();
  row.isSeries = true;
  row.seriesId = seriesId_;
  row.firstText = filling_.lengths.size();
  row.textsAt = filling_.texts.size();
  filling_.keep(series.Name);
  filling_.keep(series.Folder);
}

void SqliteCatalogue::photoRow(const TPhotoFacts& photo) {
  if (photo.PictureFailed) ++pictureFailures_;
  if (writer_ == nullptr) return;
  PendingRow& row = filling_.rows.emplace_back(
      PendingRow{false, seriesId_, filling_.lengths.size(), filling_.texts.size(), photo});
  if (row.photo.FirstRun == 0) row.photo.FirstRun = runId_;
  // The texts are valid only during this call: the writer takes those it
  // writes from the batch.
  for (const auto text : keptTexts_) filling_.keep(photo.*text);
  for (const auto text : textMembers_) row.photo.*text = {};
  if (filling_.rows.size() >= kBatchRows || filling_.texts.size() >= kBatchTextBytes) handOver();
}

SqliteCatalogue::Batch SqliteCatalogue::newBatch() const {
  // Its memory in place at once: filled page by page, the batches the walk
  // fills while the writer catches up cost it a fault a page, 780 of them
  // over 100,000 rows, and on a virtual machine 12 us each.
  Batch batch;
  batch.rows.reserve(kBatchRowsRoom);
  batch.texts.reserve(kBatchTextBytes + kBatchTextBytesOver);
  batch.lengths.reserve(kBatchRowsRoom * (keptTexts_.size() + 2));
  placePages(batch.rows.data(), batch.rows.capacity() * sizeof(PendingRow));
  placePages(batch.texts.data(), batch.texts.capacity());
  placePages(batch.lengths.data(), batch.lengths.capacity() * sizeof(uint32_t));
  return batch;
}

void SqliteCatalogue::handOver() {
  int walkProcessor = -1;
  if (!walkAsked_) {
    // By the first batch the walk is bound, if it is at all.
    walkAsked_ = true;
    const std::vector<int> own = threadProcessors();
    if (own.size() == 1 && processors_.size() > 1) walkProcessor = own.front();
  }
  std::unique_lock<std::mutex> held(lock_);
  if (walkProcessor >= 0) walkProcessor_ = walkProcessor;
  changed_.wait(held, [this] { return queued_.size() < kQueuedBatches || writerFailed_; });
  if (writerFailed_) {
    filling_.clear();
    return;
  }
  queued_.push_back(std::move(filling_));
  if (spare_.empty()) {
    held.unlock();
    filling_ = newBatch();
  } else {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  changed_.notify_all();
}

void SqliteCatalogue::writeBatches() {
  std::vector<Batch> taken;
  for (;;) {
    {
      std::unique_lock<std::mutex> held(lock_);
      for (Batch& batch : taken) spare_.push_back(std::move(batch));
      taken.clear();
      changed_.wait(held, [this] { return !queued_.empty() || ending_; });
      if (queued_.empty()) return;
      std::swap(queued_, taken);
      changed_.notify_all();
      if (!writerPlaced_ && walkProcessor_ >= 0) {
        writerPlaced_ = true;
        std::vector<int> others;
        for (const int processor : processors_) {
          if (processor != walkProcessor_) others.push_back(processor);
        }
        bindThread(others);
      }
    }
    for (Batch& batch : taken) {
      insert(batch);
      batch.clear();
    }
    // The pages the cache has let go of are in the file: on the disk by the
    // end, they keep the final sync short.
    writeBack_->start();
    if (!error_.empty()) {
      std::lock_guard<std::mutex> held(lock_);
      writerFailed_ = true;
      changed_.notify_all();
      return;
    }
  }
}

// The texts photoRow() or seriesRow() kept for `row`, in the columns' order.
class SqliteCatalogue::RowTexts {
 public:
  RowTexts(const Batch& batch, const PendingRow& row)
      : texts_(std::string_view(batch.texts).substr(row.textsAt)), length_(batch.lengths.data() + row.firstText) {}
  std::string_view next() {
    const std::string_view text = texts_.substr(0, *length_);
    texts_.remove_prefix(*length_++);
    return text;
  }

 private:
  std::string_view texts_;
  const uint32_t* length_;
};

void SqliteCatalogue::insert(const Batch& batch) {
  // Photo rows wait until there are kRowsPerInsert of them; their ids come
  // in the order they are inserted, the series rows have theirs.
  const PendingRow* waiting[kRowsPerInsert];
  size_t waitingCount = 0;
  for (const PendingRow& row : batch.rows) {
    if (!error_.empty()) return;
    if (row.isSeries) {
      RowTexts texts(batch, row);
      sqlite3_bind_int64(insertSeries_, 1, row.seriesId);
      bindText(insertSeries_, 2, texts.next());
      bindText(insertSeries_, 3, texts.next());
      stepped(insertSeries_);
      continue;
    }
    waiting[waitingCount++] = &row;
    if (waitingCount < kRowsPerInsert) continue;
    for (size_t slot = 0; slot < kRowsPerInsert; ++slot) bindPhoto(insertPhotos_, slot, batch, *waiting[slot]);
    stepped(insertPhotos_);
    waitingCount = 0;
  }
  for (size_t slot = 0; slot < waitingCount && error_.empty(); ++slot) {
    bindPhoto(insertPhoto_, 0, batch, *waiting[slot]);
    stepped(insertPhoto_);
  }
}

void SqliteCatalogue::bindPhoto(sqlite3_stmt* s, size_t slot, const Batch& batch, const PendingRow& row) {
  RowTexts texts(batch, row);
  const int first = static_cast<int>(slot * catalogueColumns_);
  for (const Bound& bound : bound_) {
    const TPhotoColumn& column = kPhotoColumns[bound.column];
    const int index = first + bound.parameter;
    switch (column.Form) {
      case ColumnForm::seriesId:
        sqlite3_bind_int64(s, index, row.seriesId);
        break;
      case ColumnForm::path:
      case ColumnForm::text:
        bindText(s, index, texts.next());
        break;
      case ColumnForm::optionalText: {
        const std::string_view text = texts.next();
        if (text.empty()) {
          sqlite3_bind_null(s, index);
        } else {
          bindText(s, index, text);
        }
        break;
      }
      case ColumnForm::number:
        sqlite3_bind_int64(s, index, row.photo.*column.Value.Number);
        break;
      case ColumnForm::optionalNumber: {
        const std::optional<int64_t>& number = row.photo.*column.Value.OptionalNumber;
        if (number) {
          sqlite3_bind_int64(s, index, *number);
        } else {
          sqlite3_bind_null(s, index);
        }
        break;
      }
      case ColumnForm::decimal: {
        const std::optional<double>& number = row.photo.*column.Value.Decimal;
        if (number) {
          sqlite3_bind_double(s, index, *number);
        } else {
          sqlite3_bind_null(s, index);
        }
        break;
      }
      case ColumnForm::date: {
        const std::optional<TFileTime>& time = row.photo.*column.Value.Date;
        if (!time) {
          sqlite3_bind_null(s, index);
          break;
        }
        bindText(s, index, isoTime(*time, dateTexts_[slot * kPhotoColumns.size() + bound.column].text));
        break;
      }
    }
  }
}

void SqliteCatalogue::stopWriter() {
  if (writer_ == nullptr) return;
  {
    std::lock_guard<std::mutex> held(lock_);
    ending_ = true;
    changed_.notify_all();
  }
  writer_.reset();
}

SinkEnd SqliteCatalogue::finish(int64_t fileCount, int64_t total, RunReporter& reporter) {
  if (writer_ != nullptr && !filling_.empty()) handOver();
  stopWriter();
  if (!error_.empty() || db_ == nullptr) {
    discard();
    return SinkEnd::failed;
  }
  // The last rows can take a while to go in, and the sync below too: a stop
  // meanwhile leaves the earlier file.
  if (reporter.stopRequested()) {
    discard();
    return SinkEnd::stopped;
  }
  sqlite3_stmt* ended = nullptr;
  const std::string update =
      std::string("UPDATE runs SET ended = ") + kLocalNow +
      ", files = ?, bytes = ?, exit_status = ?, files_reused = ?, files_probed = ?, files_new = ?, "
      "files_changed = ?, files_gone = ? WHERE id = ?";
  if (sqlite3_prepare_v2(db_, update.c_str(), -1, &ended, nullptr) != SQLITE_OK) {
    failWithDatabaseError();
  } else {
    sqlite3_bind_int64(ended, 1, fileCount);
    sqlite3_bind_int64(ended, 2, total);
    sqlite3_bind_int(ended, 3, pictureFailures_ > 0 ? kPictureFailuresStatus : 0);
    sqlite3_bind_int64(ended, 4, counts_.Reused);
    sqlite3_bind_int64(ended, 5, counts_.Probed);
    sqlite3_bind_int64(ended, 6, counts_.New);
    sqlite3_bind_int64(ended, 7, counts_.Changed);
    sqlite3_bind_int64(ended, 8, counts_.Gone);
    sqlite3_bind_int64(ended, 9, runId_);
    stepped(ended);
    sqlite3_finalize(ended);
  }
  if (error_.empty()) run("COMMIT");
  if (error_.empty()) {
    sqlite3_finalize(insertSeries_);
    sqlite3_finalize(insertPhoto_);
    sqlite3_finalize(insertPhotos_);
    insertSeries_ = insertPhoto_ = insertPhotos_ = nullptr;
    if (sqlite3_close(db_) != SQLITE_OK) {
      failWithDatabaseError();
    } else {
      db_ = nullptr;
    }
  }
  if (error_.empty() && writeBack_ != nullptr) writeBack_->stop(error_);
  if (error_.empty()) syncFile(tempPath_, error_);
  if (error_.empty() && reporter.stopRequested()) {
    discard();
    return SinkEnd::stopped;
  }
  if (error_.empty() && replaceFile(tempPath_, path_, error_)) {
    tempPath_.clear();
    return SinkEnd::kept;
  }
  discard();
  return SinkEnd::failed;
}

// The runs rows of the catalogue this one replaces, ids kept, so that
// photos.first_run still names them. The same schema, so the same columns.
bool SqliteCatalogue::carryRuns(const std::string& earlierPath) {
  sqlite3* earlier = nullptr;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  bool carried = sqlite3_open_v2(earlierPath.c_str(), &earlier, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                 nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(earlier, "SELECT * FROM runs ORDER BY id", -1, &read, nullptr) == SQLITE_OK;
  if (carried) {
    const int columns = sqlite3_column_count(read);
    std::string insertRun = "INSERT INTO runs VALUES (?";
    for (int i = 1; i < columns; ++i) insertRun += ", ?";
    insertRun += ")";
    if (sqlite3_prepare_v2(db_, insertRun.c_str(), -1, &write, nullptr) != SQLITE_OK) {
      failWithDatabaseError();
      carried = false;
    }
    int result = SQLITE_ROW;
    while (carried && (result = sqlite3_step(read)) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) sqlite3_bind_value(write, i + 1, sqlite3_column_value(read, i));
      carried = stepped(write);
    }
    if (carried && result != SQLITE_DONE) carried = false;
  }
  // The earlier file was read a moment ago: one that fails now gives the
  // new catalogue a history that starts here, no failed run.
  sqlite3_finalize(write);
  sqlite3_finalize(read);
  sqlite3_close(earlier);
  if (!carried && error_.empty()) return run("DELETE FROM runs");
  return error_.empty();
}

bool SqliteCatalogue::run(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  failWithDatabaseError();
  return false;
}

bool SqliteCatalogue::stepped(sqlite3_stmt* statement) {
  const int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  if (result == SQLITE_DONE) return true;
  failWithDatabaseError();
  return false;
}

void SqliteCatalogue::failWithDatabaseError() {
  if (!error_.empty()) return;
  error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
  if (error_.empty()) error_ = "unknown error";
}

void SqliteCatalogue::discard() {
  // Statements come only with a database (and SQLite only with it too).
  if (db_ != nullptr) {
    sqlite3_finalize(insertSeries_);
    sqlite3_finalize(insertPhoto_);
    sqlite3_finalize(insertPhotos_);
    insertSeries_ = insertPhoto_ = insertPhotos_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
  }
  if (!tempPath_.empty()) {
    removeFile(tempPath_);
    tempPath_.clear();
  }
}

}  // namespace orvelta
