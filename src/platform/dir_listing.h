#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_time.h"
#include "platform/read_file.h"

namespace orvelta {

// One entry of a folder listing. `Name` stays valid until the next call of
// DirListing::next on the same listing.
struct TSearchRec {
  std::string_view Name;
  bool IsFolder = false;   // a real folder, to be walked (never a link to one)
  bool IsRegular = false;  // a regular file (or a link to one): may be opened
  int64_t Size = 0;        // 64-bit: camera videos pass 2 GiB
  TFileTime Time;
};

// The entries of one open folder, in listing order: names compared with the
// ASCII letters folded to upper case, then byte by byte, so every file system
// gives the same, stable order. "." and ".." are not delivered; links to
// folders, entries that vanished and links without a target are left out.
class DirListing {
 public:
  virtual ~DirListing() = default;

  // Fills `entry` with the next entry; false at the end.
  virtual bool next(TSearchRec& entry) = 0;

  // Opens the sub-folder `name` of this folder, relative to it;
  // nullptr when it cannot be listed.
  virtual std::unique_ptr<DirListing> openFolder(std::string_view name) = 0;

  // Opens the file `name` of this folder read-only for a header probe, without
  // blocking; closed (isOpen() false) when it cannot be opened or is not a
  // regular file.
  virtual ReadFile openFile(std::string_view name) = 0;

  // Asks this listing and those of its sub-folders to open the regular
  // files whose names `wanted` accepts while listing them, with their size
  // and time taken from the open file; openFile of that name right after
  // hands the file over. Saves a system call for every file that is opened
  // anyway. Entries come out the same either way; a listing may ignore it.
  virtual void openWhileListing(bool (*wanted)(std::string_view name)) { (void)wanted; }
};

// Opens the folder at `path` for listing; nullptr when it cannot be listed.
std::unique_ptr<DirListing> openDirListing(const std::string& path);

}  // namespace orvelta
