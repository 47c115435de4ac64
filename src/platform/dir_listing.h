#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_time.h"
#include "platform/read_file.h"
#include "platform/worker_threads.h"

namespace orvelta {

// What makes a file or folder the same one under any name (a hard link, a
// link to it, a path reached another way): its volume and its number there.
// Zero where it is not known.
struct TFileId {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool known() const { return Device != 0 || Inode != 0; }
  bool operator==(const TFileId&) const = default;
};

// What a file's times were when it was listed, as the system keeps them,
// for a later run to tell whether the file is still the one it saw: on
// Linux the modification and status-change times in nanoseconds since
// 1970 (a picture rewritten with its old modification time put back still
// changes the status-change time); on Windows the last-write and creation
// times in FILETIME ticks. Zero where they are not known (folders).
struct TFileStamp {
  int64_t Modified = 0;
  int64_t Changed = 0;
  bool operator==(const TFileStamp&) const = default;
};

// One entry of a folder listing. `Name` stays valid as long as the listing.
struct TSearchRec {
  std::string_view Name;
  bool IsFolder = false;   // a real folder, to be walked (never a link to one)
  bool IsRegular = false;  // a regular file (or a link to one): may be opened
  int64_t Size = 0;        // 64-bit: camera videos pass 2 GiB
  TFileTime Time;
  TFileId Id;  // a file's identity (for a link: its target's); not known for folders
  TFileStamp Stamp;  // for a link: its target's
};

// How opening a folder or a file ended.
enum class OpenResult : uint8_t {
  opened,
  refused,    // its permissions forbid it
  gone,       // it vanished, or is no longer the kind of entry the listing said
  noHandles,  // the process or the system has no descriptor to spare: may work once some are closed
  failed,     // anything else (an input/output error, no memory): never to be taken as unreadable
};

struct OpenStatus {
  OpenResult Result = OpenResult::opened;
  int Error = 0;  // the system's error number, when it gave one
};

// The system's words for a failed open ("Input/output error").
std::string openErrorText(const OpenStatus& status);

// The entries of one open folder, in listing order: names compared with the
// ASCII letters folded to upper case, then byte by byte, so every file system
// gives the same, stable order. "." and ".." are not listed.
//
// The names are read when the folder is opened; each entry's kind, size and
// time are looked up on request, so that a run can look up the next entries
// on other threads while it writes the rows of the current one. lookUp,
// openFile, tryOpenFolder and nameAt may be called from several threads at
// once.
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
  // An entry listed as a regular file is never opened through a link that
  // took its place.
  virtual bool lookUp(size_t index, TSearchRec& entry, ReadFile* file) = 0;

  // True when the listing itself says that entry `index` is a folder (not a
  // link to one), before anything looks it up: the walk may open it ahead.
  // False where the listing can't tell without a lookup.
  virtual bool listedAsFolder(size_t /*index*/) const { return false; }

  // This folder's own identity, taken when it was opened: by it the walk
  // knows a folder it is already in, reached again through a file system
  // that shows links as real folders. Not known where the listing can't
  // tell (then no folder passes for another).
  virtual TFileId identity() const { return {}; }

  // The blocks the calling thread has had read from the device so far, for
  // telling whether opening a folder of this listing waited for the device;
  // a listing of something else than the system's folders counts its own.
  virtual uint64_t deviceReadsOfThread() const { return threadDeviceReads(); }

  // Opens the sub-folder `name` of this folder, relative to it;
  // nullptr when it cannot be listed.
  virtual std::unique_ptr<DirListing> openFolder(std::string_view name) = 0;

  // Opens the file `name` of this folder read-only for a header probe, without
  // blocking; closed (isOpen() false) when it cannot be opened or is not a
  // regular file. A link is followed only when its target is a regular file:
  // nothing else is ever opened.
  virtual ReadFile openFile(std::string_view name) = 0;

  // As openFolder and openFile, and `status` says why nothing was opened.
  // A listing that can't tell says refused, as if the permissions forbade it.
  virtual std::unique_ptr<DirListing> tryOpenFolder(std::string_view name, OpenStatus& status) {
    std::unique_ptr<DirListing> folder = openFolder(name);
    status = {folder != nullptr ? OpenResult::opened : OpenResult::refused, 0};
    return folder;
  }
  virtual ReadFile tryOpenFile(std::string_view name, OpenStatus& status) {
    ReadFile file = openFile(name);
    status = {file.isOpen() ? OpenResult::opened : OpenResult::refused, 0};
    return file;
  }

  // A walk through a deep tree keeps descriptors for its innermost folders
  // only. release() closes this folder's handle; count() and nameAt() still
  // answer, nothing else may be called until a reopen has opened it again.
  // Each reopen opens it only when it finds the very folder it released
  // (its TFileId); else gone. reopenAbove goes through the parent ("..") of
  // its open sub-folder `child`; reopenIn through the sub-folder `name` of
  // the open folder `parent`, or with no parent the folder at the path
  // `name`. A listing without handles to save keeps them: release() does
  // nothing and the reopens say opened.
  virtual void release() {}
  virtual OpenStatus reopenAbove(DirListing& /*child*/) { return {}; }
  virtual OpenStatus reopenIn(DirListing* /*parent*/, std::string_view /*name*/) { return {}; }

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

// Opens the folder at `path` for listing; nullptr when it cannot be listed,
// and `status` says why.
std::unique_ptr<DirListing> openDirListing(const std::string& path, OpenStatus& status);
std::unique_ptr<DirListing> openDirListing(const std::string& path);

// The identity of the file at `path` (a link followed); not known when it
// can't be reached.
TFileId identifyFile(const std::string& path);

}  // namespace orvelta
