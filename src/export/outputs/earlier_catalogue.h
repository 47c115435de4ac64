#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/pictures/picture_types.h"
#include "export/run_settings.h"
#include "platform/dir_listing.h"
#include "platform/file_time.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvelta {

// One photo row of an earlier catalogue: what the file was when that run
// listed it, and what its probe gave.
struct TEarlierPhoto {
  std::string_view Name;  // the file's own name; valid as long as its folder
  // False where the row keeps no identity (a picture that could not be
  // opened: its message names the path, and the next run tries again).
  bool Known = false;
  int64_t Size = 0;
  TFileStamp Stamp;
  TFileId Id;
  TPictureSize Picture;
  std::optional<TFileTime> Captured;
  // What else the Exif block told (Captured unused); null where it told
  // nothing, which keeps a folder's rows small.
  std::unique_ptr<TExifFacts> Exif;
  bool Failed = false;          // the probe raised a picture error
  std::string_view Error;       // its message
  int64_t FirstRun = 0;         // the run the row was first seen in

  // Whether `entry`, as this run lists it, is still the file the row saw:
  // the same size and stamp, and the same identity where both know it.
  bool sameFile(const TSearchRec& entry) const;
};

// The photo rows of one folder of an earlier catalogue, looked up by name.
// Never changed once made: the read-ahead's threads share it.
class EarlierFolder {
 public:
  const TEarlierPhoto* find(std::string_view name) const;
  size_t count() const { return photos_.size(); }

 private:
  friend class EarlierCatalogue;
  std::string texts_;
  std::vector<TEarlierPhoto> photos_;  // in the catalogue's order
  std::vector<uint32_t> byName_;       // photos_ by name, byte for byte
};

// The catalogue an earlier run wrote at the path of --sqlite, read for a run
// that takes the probe results of unchanged files from it. Read one folder
// at a time, as the walk reaches it, through the index on series.folder: it
// is never in memory as a whole.
class EarlierCatalogue {
 public:
  ~EarlierCatalogue();
  EarlierCatalogue(const EarlierCatalogue&) = delete;
  EarlierCatalogue& operator=(const EarlierCatalogue&) = delete;

  // The catalogue at `path`, when a run with `settings` may take results
  // from it: of the same start folder, schema and probe generation, and
  // written with options that cover the run's (the same formats; width and
  // height, and the capture date, where the run asks for them). Else
  // nullptr, and `why` says why in the exporter's words; `why` stays empty
  // when there is no file at `path` at all (the first run).
  static std::unique_ptr<EarlierCatalogue> open(const std::string& path, const TRunSettings& settings,
                                                std::string& why);

  // The rows of the folder `folder` (relative to the start folder, no final
  // delimiter, as series.folder holds it); empty when it has none or they
  // can't be read. May be called from several threads.
  std::shared_ptr<const EarlierFolder> folder(std::string_view folder);

  // The photo rows the earlier run wrote.
  int64_t photoCount() const { return photoCount_; }
  // Whether reading a folder failed: those files were probed.
  bool readFailed() const;
  // Closes the file; folder() finds nothing from now on.
  void close();

 private:
  EarlierCatalogue() = default;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* rows_ = nullptr;
  int64_t photoCount_ = 0;
  bool withDimensions_ = false;  // its rows hold width and height
  mutable std::mutex mutex_;  // one statement, several threads
  bool failed_ = false;       // under mutex_
};

}  // namespace orvelta
