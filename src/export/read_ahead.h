#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "export/looked_up_entry.h"
#include "platform/dir_listing.h"
#include "platform/worker_threads.h"

namespace orvelta {

class FolderAhead;

// Worker threads that look up the entries of the folder the walk is in, and
// probe its pictures, ahead of the walk, while the walk writes the rows of the
// entries before them. On a local disk this spreads the system calls over the
// processors; on a network share it keeps several requests in flight instead
// of waiting for one round trip after the other. The walk still takes every
// entry in listing order, so rows, captions and a picture error come exactly
// as without read-ahead. With no workers the walk looks up each entry itself
// when it reaches it.
class ReadAhead {
 public:
  ReadAhead(int workers, bool probePictures);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

 private:
  friend class FolderAhead;
  void work();

  const bool probe_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a folder has work, or the run ends
  std::condition_variable idle_;  // a worker has left a folder
  FolderAhead* current_ = nullptr;  // the folder the walk is in; under mutex_
  bool stopping_ = false;           // under mutex_
  WorkerThreads threads_;  // last: starts after the members above are ready
};

// The entries of one open folder, handed to the walk in listing order. Made
// when the walk enters the folder; the workers turn to it at once. Destroying
// it (the walk leaves the folder, or a picture error ends the walk) starts no
// further work on it and waits for the workers still busy with its entries.
class FolderAhead {
 public:
  FolderAhead(ReadAhead& ahead, DirListing& listing, std::string_view folder);
  ~FolderAhead();
  FolderAhead(const FolderAhead&) = delete;
  FolderAhead& operator=(const FolderAhead&) = delete;

  size_t count() const { return count_; }

  // Entry `index`, once it is looked up; the walk looks up later entries
  // itself while a worker is still busy with this one. Each index once, in
  // order. Raises what the listing raised for the entry.
  const TLookedUpEntry& take(size_t index);

 private:
  friend class ReadAhead;
  struct Slot {
    std::atomic<uint32_t> done{0};
    TLookedUpEntry value;
  };

  // Looks up the next entry nobody has taken on; false when none is left.
  bool workNext();
  void lookUp(size_t index, TLookedUpEntry& out);

  ReadAhead& ahead_;
  DirListing& listing_;
  const std::string folder_;  // for the probe's messages: the walk's own path buffer changes
  const size_t count_;
  const std::unique_ptr<Slot[]> slots_;
  std::atomic<size_t> next_{0};  // the first entry nobody has taken on
  FolderAhead* parent_ = nullptr;  // the folder the walk returns to
  bool exhausted_ = false;         // every entry taken on; under ahead_.mutex_
  int busy_ = 0;                   // workers at work on it; under ahead_.mutex_
};

}  // namespace orvelta
