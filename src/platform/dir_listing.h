#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_time.h"
#include "platform/read_file.h"

namespace orvelta {

// One entry of a folder listing. `Name` stays valid as long as the listing.
struct TSearchRec {
  std::string_view Name;
  bool IsFolder = false;   // a real folder, to be walked (never a link to one)
  bool IsRegular = false;  // a regular file (or a link to one): may be opened
  int64_t Size = 0;        // 64-bit: camera videos pass 2 GiB
  TFileTime Time;
};

// The entries of one open folder, in listing order: names compared with the
// ASCII letters folded to upper case, then byte by byte, so every file system
// gives the same, stable order. "." and ".." are not listed.
//
// The names are read when the folder is opened; each entry's kind, size and
// time are looked up on request, so that a run can look up the next entries
// on other threads while it writes the rows of the current one. lookUp,
// openFile and nameAt may be called from several threads at once.
class DirListing {
 public:
  virtual ~DirListing() = default;

  // The number of names listed, and each name in listing order.
  virtual size_t count() const = 0;
  virtual std::string_view nameAt(size_t index) const = 0;

  // Looks entry `index` up into `entry`. False when the entry is left out:
  // it vanished since the listing, it is a link to a folder (never walked,
  // so no cycle can form) or a link without a target. With `file`, a regular
  // file is opened read-only and handed over in it, its size and time taken
  // from the open file (one system call less for a file that is opened
  // anyway); `file` stays closed for anything else or when the open fails.
  virtual bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) = 0;

  // Opens the sub-folder `name` of this folder, relative to it;
  // nullptr when it cannot be listed.
  virtual std::unique_ptr<DirListing> openFolder(std::string_view name) = 0;

  // Opens the file `name` of this folder read-only for a header probe, without
  // blocking; closed (isOpen() false) when it cannot be opened or is not a
  // regular file.
  virtual ReadFile openFile(std::string_view name) = 0;

  // The entries that are not left out, one after the other, looked up on the
  // calling thread: for callers that don't look ahead.
  bool next(TSearchRec& entry) {
    while (position_ < count()) {
      if (lookUp(position_++, entry, nullptr)) return true;
    }
    return false;
  }

 private:
  size_t position_ = 0;
};

// Opens the folder at `path` for listing; nullptr when it cannot be listed.
std::unique_ptr<DirListing> openDirListing(const std::string& path);

}  // namespace orvelta
