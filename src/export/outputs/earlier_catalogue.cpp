/*
 * Reads what an earlier run left in its SQLite database, so that probe results of unchanged files
 * can be taken over. Opening checks the newest row of runs against the present settings and, when
 * it fits, prepares one query that is then bound to one folder at a time. A folder's rows are
 * copied out under a mutex, indexed by name after the lock is released, and shared read-only from
 * then on. A value of an unexpected type or range doesn't end the reading: it clears Known for
 * that row, and sameFile then refuses it.
 */
#include "export/outputs/earlier_catalogue.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "export/outputs/sqlite_catalogue.h"
#include "export/outputs/sqlite_setup.h"
#include "export/text/text.h"

namespace orvelta {
namespace {

// folder() reads these columns by position, from 0 for the name to 18 for captured_offset, so a
// column inserted in the middle shifts the numbers used there.
constexpr const char* kFolderRows =
    "SELECT p.name, p.stamp_size, p.stamp_modified, p.stamp_changed, p.file_device, p.file_inode, "
    "p.width, p.height, p.captured, p.picture_error, p.first_run, p.camera_make, p.camera_model, p.lens_model, "
    "p.orientation, p.latitude, p.longitude, p.altitude, p.captured_offset "
    "FROM series AS s JOIN photos AS p ON p.series_id = s.id WHERE s.folder = ?";

// SQLite lets a column hold values of another type than declared, and its integer reader turns
// NULL or text into a number without an error. The type has to be asked for separately.
bool isInteger(sqlite3_stmt* row, int column) { return sqlite3_column_type(row, column) == SQLITE_INTEGER; }

// The view points into SQLite's own memory and ends with the next step, reset or finalize of the
// statement, so callers copy what they keep. NULL gives an empty view; where NULL and "" differ,
// the column type must be checked too.
std::string_view columnText(sqlite3_stmt* row, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  if (text == nullptr) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(row, column))};
}

// Reads `count` digits of `text` at `at` into `value`.
bool readDigits(std::string_view text, size_t& at, size_t count, int64_t& value) {
  // On failure the position stays where it was, but the value may already be overwritten.
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool readSeparator(std::string_view text, size_t& at, char separator) {
  if (at >= text.size() || text[at] != separator) return false;
  ++at;
  return true;
}

// "2005-06-19T14:03:22" as the catalogue writes a date (the year may be
// longer, or negative); false for anything else.
bool parseIsoTime(std::string_view text, TFileTime& time) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++at;
  const size_t yearEnd = text.find('-', at);
  // The search starts behind a leading minus, so "-0044-03-15T12:00:00" has its year end at 5 and
  // four digits. The limit of 12 digits keeps the year well inside int64_t.
  if (yearEnd == std::string_view::npos || yearEnd - at < 4 || yearEnd - at > 12) return false;
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  if (!readDigits(text, at, yearEnd - at, year) || !readSeparator(text, at, '-') ||
      !readDigits(text, at, 2, month) || !readSeparator(text, at, '-') || !readDigits(text, at, 2, day) ||
      !readSeparator(text, at, 'T') || !readDigits(text, at, 2, hour) || !readSeparator(text, at, ':') ||
      !readDigits(text, at, 2, minute) || !readSeparator(text, at, ':') || !readDigits(text, at, 2, second) ||
      at != text.size()) {
    return false;
  }
  // The readers accept any two digits, 00 to 99, so the ranges are checked here, before the values
  // go into the result. A rejected text leaves the result untouched.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
  time.year = negative ? -year : year;
  time.month = static_cast<int>(month);
  time.day = static_cast<int>(day);
  time.hour = static_cast<int>(hour);
  time.minute = static_cast<int>(minute);
  time.second = static_cast<int>(second);
  return true;
}

bool fitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// The spelling has to match the formats column of runs, because open() compares the two as
// strings.
std::string formatsName(TPictureFormats formats) {
  return formats == TPictureFormats::fmAll ? "all" : "jpeg-bmp";
}

}  // namespace

bool TEarlierPhoto::sameFile(const TSearchRec& entry) const {
  if (!Known || entry.IsFolder) return false;
  // A listing that gives no stamp can't tell a file from its next version.
  if (entry.Stamp == TFileStamp{}) return false;
  if (Size != entry.Size || !(Stamp == entry.Stamp)) return false;
  // An identity missing on either side doesn't count against the file; size and stamp decide alone
  // then.
  return !Id.known() || !entry.Id.known() || Id == entry.Id;
}

const TEarlierPhoto* EarlierFolder::find(std::string_view name) const {
  // The search runs over indices into photos_, which folder() sorted with the same byte
  // comparison; a different order here would miss names. With duplicate names it lands on the
  // first in row order.
  const auto found = std::lower_bound(byName_.begin(), byName_.end(), name, [this](uint32_t i, std::string_view n) {
    return photos_[i].Name < n;
  });
  if (found == byName_.end() || photos_[*found].Name != name) return nullptr;
  return &photos_[*found];
}

EarlierCatalogue::~EarlierCatalogue() {
  // The statement goes first: sqlite3_close refuses a connection that still has one. Both calls
  // accept null, which covers a half-finished open() and an earlier close().
  sqlite3_finalize(rows_);
  sqlite3_close(db_);
}

std::unique_ptr<EarlierCatalogue> EarlierCatalogue::open(const std::string& path, const TRunSettings& settings,
                                                         std::string& why) {
  why.clear();
  // The first run: nothing to say.
  if (!identifyFile(path).known()) return nullptr;
  if (std::string missing; !setUpSqlite(missing)) {
    why = "nicht lesbar: " + missing;
    return nullptr;
  }
  // Owned from the start, so that each early return below closes the connection. SQLite can hand
  // out a handle even when opening fails, and that one needs closing as well.
  std::unique_ptr<EarlierCatalogue> catalogue(new EarlierCatalogue);
  sqlite3*& db = catalogue->db_;
  // SQLite's own locking is switched off for this connection; folder() and close() take mutex_
  // instead. Opening read-only also means that a missing file isn't created.
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const auto unreadable = [&] {
    why = "nicht lesbar: ";
    why += db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    return nullptr;
  };
  if (opened != SQLITE_OK) return unreadable();

  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &query, nullptr) != SQLITE_OK) return unreadable();
  // Stays -1 when the step gives no row, which tells a failed read from a real version 0, the
  // value of a database that never set one.
  int schema = -1;
  if (sqlite3_step(query) == SQLITE_ROW) schema = sqlite3_column_int(query, 0);
  sqlite3_finalize(query);
  if (schema < 0) return unreadable();
  if (schema == 0) {
    // An empty file, or a database of something else.
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'runs'", -1, &query,
                           nullptr) != SQLITE_OK) {
      return unreadable();
    }
    const bool hasRuns = sqlite3_step(query) == SQLITE_ROW;
    sqlite3_finalize(query);
    if (!hasRuns) {
      why = "kein Katalog (ohne Tabelle runs)";
      return nullptr;
    }
  }
  // A version 0 database that does have a table runs gets here too and is judged by its number
  // like the others.
  if (schema != kCatalogueSchemaVersion) {
    why = schema > kCatalogueSchemaVersion ? "von einem neueren Programm (Schema " : "von einem älteren Programm (Schema ";
    appendDecimal(why, schema);
    why += ")";
    return nullptr;
  }

  // The catalogue's own run is its last one.
  if (sqlite3_prepare_v2(db,
                         "SELECT start_folder, formats, with_dimensions, capture_date, probe_generation, files "
                         "FROM runs ORDER BY id DESC LIMIT 1",
                         -1, &query, nullptr) != SQLITE_OK) {
    return unreadable();
  }
  const int stepped = sqlite3_step(query);
  if (stepped != SQLITE_ROW) {
    sqlite3_finalize(query);
    // SQLITE_DONE means that the table is empty; any other result is a read error and is reported
    // as such.
    if (stepped != SQLITE_DONE) return unreadable();
    why = "ohne einen Lauf";
    return nullptr;
  }
  // Copied into strings, since the column views die with the finalize below.
  const std::string startFolder(columnText(query, 0));
  const std::string formats(columnText(query, 1));
  const bool withDimensions = sqlite3_column_int(query, 2) != 0;
  catalogue->withDimensions_ = withDimensions;
  const bool withCaptureDate = sqlite3_column_int(query, 3) != 0;
  // A generation that isn't an integer is taken as -1.
  const int64_t generation = isInteger(query, 4) ? sqlite3_column_int64(query, 4) : -1;
  catalogue->photoCount_ = std::max<int64_t>(0, sqlite3_column_int64(query, 5));
  sqlite3_finalize(query);

  // The first mismatch gives the reason. Formats must be equal, but the other options need only
  // cover the run: a catalogue with dimensions serves a run without them, not the reverse.
  if (startFolder != settings.StartPath) {
    why = "von einem anderen Start-Ordner (";
    appendNameText(why, startFolder);
    why += ")";
  } else if (generation != kProbeGeneration) {
    why = "mit anderen Leseregeln für Bilder geschrieben (Generation ";
    appendDecimal(why, generation);
    why += ")";
  } else if (formats != formatsName(settings.Formats)) {
    why = "mit --formats " + formats + " geschrieben";
  } else if (settings.WithDimensions && !withDimensions) {
    why = "ohne Abmessungen geschrieben";
  } else if (settings.WithCaptureDate && !withCaptureDate) {
    why = "ohne --capture-date geschrieben";
  }
  if (!why.empty()) return nullptr;

  // Prepared once and kept, so that a folder costs only a bind and the steps over its rows.
  if (sqlite3_prepare_v2(db, kFolderRows, -1, &catalogue->rows_, nullptr) != SQLITE_OK) return unreadable();
  return catalogue;
}

std::shared_ptr<const EarlierFolder> EarlierCatalogue::folder(std::string_view folder) {
  auto rows = std::make_shared<EarlierFolder>();
  // Positions instead of views, because texts_ may move in memory while it grows. For a first row
  // "a.jpg" without an error, the name is at 0 with length 5 and the error at 5 with length 0; the
  // next name starts at 5 again.
  struct Offsets {
    size_t name;
    size_t nameLength;
    size_t error;
    size_t errorLength;
  };
  std::vector<Offsets> offsets;
  // Most folders hold fewer; a larger one grows as usual.
  rows->photos_.reserve(256);
  offsets.reserve(256);
  {
    std::lock_guard<std::mutex> held(mutex_);
    sqlite3_stmt* s = rows_;
    if (s == nullptr) return rows;
    // An empty view may carry a null pointer, which SQLite would bind as NULL, and a comparison
    // with NULL matches no row. The text is not copied, so it must outlive the binding, which is
    // cleared before returning.
    sqlite3_bind_text(s, 1, folder.empty() ? "" : folder.data(), static_cast<int>(folder.size()), SQLITE_STATIC);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(s)) == SQLITE_ROW) {
      TEarlierPhoto& photo = rows->photos_.emplace_back();
      const std::string_view name = columnText(s, 0);
      const std::string_view error = columnText(s, 9);
      Offsets& at = offsets.emplace_back();
      at.name = rows->texts_.size();
      at.nameLength = name.size();
      rows->texts_.append(name);
      at.error = rows->texts_.size();
      at.errorLength = error.size();
      rows->texts_.append(error);

      // All five must be integers. Where one is NULL the reads below yield 0, which does no harm
      // because the row is no longer Known.
      photo.Known = isInteger(s, 1) && isInteger(s, 2) && isInteger(s, 3) && isInteger(s, 4) && isInteger(s, 5);
      photo.Size = sqlite3_column_int64(s, 1);
      photo.Stamp = {sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3)};
      // The signed column value is turned back bit for bit: a stored -1 becomes the largest
      // uint64_t.
      photo.Id = {static_cast<uint64_t>(sqlite3_column_int64(s, 4)), static_cast<uint64_t>(sqlite3_column_int64(s, 5))};
      // Width and height NULL only where the run left them out.
      const int dimensionType = withDimensions_ ? SQLITE_INTEGER : SQLITE_NULL;
      if (sqlite3_column_type(s, 6) != dimensionType || sqlite3_column_type(s, 7) != dimensionType) {
        photo.Known = false;
      }
      const int64_t width = sqlite3_column_int64(s, 6);
      const int64_t height = sqlite3_column_int64(s, 7);
      if (!fitsInt32(width) || !fitsInt32(height)) photo.Known = false;
      photo.Picture = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
      if (sqlite3_column_type(s, 8) != SQLITE_NULL) {
        TFileTime captured;
        if (sqlite3_column_type(s, 8) == SQLITE_TEXT && parseIsoTime(columnText(s, 8), captured)) {
          photo.Captured = captured;
        } else {
          photo.Known = false;
        }
      }
      photo.Failed = sqlite3_column_type(s, 9) != SQLITE_NULL;
      if (photo.Failed && sqlite3_column_type(s, 9) != SQLITE_TEXT) photo.Known = false;
      photo.FirstRun = isInteger(s, 10) ? sqlite3_column_int64(s, 10) : 0;
      // The rest of the Exif facts: a value no run writes (a text where a
      // number goes, a number out of its range) has the file read again.
      const auto exif = [&photo]() -> TExifFacts& {
        if (photo.Exif == nullptr) photo.Exif = std::make_unique<TExifFacts>();
        return *photo.Exif;
      };
      const auto text = [&](int column, std::optional<std::string> TExifFacts::*out) {
        const int type = sqlite3_column_type(s, column);
        if (type == SQLITE_NULL) return;
        const std::string_view value = columnText(s, column);
        if (type != SQLITE_TEXT || value.empty() || value.size() > kExifTextMax) {
          photo.Known = false;
          return;
        }
        (exif().*out).emplace(value);
      };
      const auto real = [&](int column, double limit, std::optional<double> TExifFacts::*out) {
        const int type = sqlite3_column_type(s, column);
        if (type == SQLITE_NULL) return;
        const double value = sqlite3_column_double(s, column);
        // Written as a negated range test so that a NaN would fail it too. Integers are accepted
        // as whole degrees or metres.
        if ((type != SQLITE_FLOAT && type != SQLITE_INTEGER) || !(value >= -limit && value <= limit)) {
          photo.Known = false;
          return;
        }
        exif().*out = value;
      };
      text(11, &TExifFacts::Make);
      text(12, &TExifFacts::Model);
      text(13, &TExifFacts::LensModel);
      if (sqlite3_column_type(s, 14) != SQLITE_NULL) {
        const int64_t orientation = sqlite3_column_int64(s, 14);
        if (!isInteger(s, 14) || orientation < 1 || orientation > 8) {
          photo.Known = false;
        } else {
          exif().Orientation = static_cast<int>(orientation);
        }
      }
      real(15, 90, &TExifFacts::Latitude);
      real(16, 180, &TExifFacts::Longitude);
      // The largest finite double as limit lets any real altitude through and rejects only
      // infinity.
      real(17, std::numeric_limits<double>::max(), &TExifFacts::Altitude);
      // A position needs both halves; a latitude without a longitude makes the row unusable.
      if (photo.Exif != nullptr && photo.Exif->Latitude.has_value() != photo.Exif->Longitude.has_value()) {
        photo.Known = false;
      }
      text(18, &TExifFacts::CapturedOffset);
    }
    if (result != SQLITE_DONE) {
      // What could be read is kept out too: these files are probed.
      failed_ = true;
      rows->photos_.clear();
      // Cleared together with the rows, as the loop below uses the same index for both.
      offsets.clear();
    }
    // The statement is shared, so it must be reset before the next folder can bind to it; clearing
    // drops the pointer to this caller's text.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
  // No more text is added from here on, so views into texts_ stay valid as long as the folder
  // object lives.
  for (size_t i = 0; i < offsets.size(); ++i) {
    const std::string_view texts = rows->texts_;
    rows->photos_[i].Name = texts.substr(offsets[i].name, offsets[i].nameLength);
    rows->photos_[i].Error = texts.substr(offsets[i].error, offsets[i].errorLength);
  }
  // The rows come in the walk's order, which is not byte order: looked up
  // by name through indices, so that the rows themselves are not moved.
  std::vector<uint32_t>& byName = rows->byName_;
  byName.resize(rows->photos_.size());
  for (size_t i = 0; i < byName.size(); ++i) byName[i] = static_cast<uint32_t>(i);
  const std::vector<TEarlierPhoto>& photos = rows->photos_;
  // Stable, so that rows with equal names keep the catalogue's order and find() gives the same one
  // each time.
  std::stable_sort(byName.begin(), byName.end(),
                   [&photos](uint32_t a, uint32_t b) { return photos[a].Name < photos[b].Name; });
  return rows;
}

void EarlierCatalogue::close() {
  // Waits for a folder() call in progress. Folders already handed out own their texts and remain
  // usable.
  std::lock_guard<std::mutex> held(mutex_);
  sqlite3_finalize(rows_);
  sqlite3_close(db_);
  rows_ = nullptr;
  db_ = nullptr;
}

bool EarlierCatalogue::readFailed() const {
  std::lock_guard<std::mutex> held(mutex_);
  return failed_;
}

}  // namespace orvelta
