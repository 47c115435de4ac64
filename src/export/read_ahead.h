#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "export/looked_up_entry.h"
#include "export/outputs/earlier_catalogue.h"
#include "export/read_pace.h"
#include "platform/dir_listing.h"
#include "platform/worker_threads.h"

namespace orvelta {

class FolderAhead;

// One entry of a folder, once looked up: `done` is 1 from then on.
struct FolderAheadSlot {
  std::atomic<uint32_t> done{0};
  TLookedUpEntry value;
};

// Worker threads that look up the entries of the folder the walk is in, and
// probe its pictures, ahead of the walk, while the walk writes the rows of the
// entries before them. On a local disk this spreads the system calls over the
// processors; on a network share it keeps several requests in flight instead
// of waiting for one round trip after the other. The walk still takes every
// entry in listing order, so rows, captions and a picture error come exactly
// as without read-ahead. With no workers the walk looks up each entry itself
// when it reaches it.
//
// Adapting to the disk (`spare` of 0 or more): when picture reads wait for
// the device (a tree not in the page cache), up to `spare` more threads are
// started, unbound, to keep more reads in flight; they go back to sleep once
// the reads find their bytes cached again (see ReadPace). And once a picture
// read or a folder's listing has waited, no thread keeps a processor of its
// own. A run whose reads never wait stays as it started.
class ReadAhead {
 public:
  // `changing`: files whose size and time change while the run lasts (its
  // own tables). An entry that turns out to be one of them, under any name,
  // is looked up again when the walk reaches it, so that it shows what it
  // shows without read-ahead.
  ReadAhead(int workers, bool probePictures, std::vector<TFileId> changing);
  // The same, probing pictures as `probe` asks (formats, capture date);
  // `spare` -1: the count stays fixed, else the run adapts to the disk with
  // up to `spare` workers more while reads wait for it. `earlier`: the
  // catalogue whose results a picture unchanged since takes instead of
  // being opened, read one folder at a time as the walk's folders are made
  // (FolderAhead and openAhead are given the folder's path for it).
  ReadAhead(int workers, const TProbeOptions& probe, std::vector<TFileId> changing, int spare = -1,
            EarlierCatalogue* earlier = nullptr);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  int workers() const { return threads_.count(); }
  // The most threads that may be at work at once, the spare ones included.
  int mostWorkers() const { return threads_.count() + pace_.spare(); }
  // The spare workers started so far (0 or all of them).
  int spareStarted() const;

  // The folder the walk is in from now on (nullptr: none); idle workers turn
  // to it. Workers still busy with the folder the walk came from finish
  // what is left of it first: the walk returns there.
  void enter(FolderAhead* folder);

  // A sub-folder opened ahead of the walk: its listing and its entries,
  // which workers look up before the walk gets there. Entries go first.
  struct OpenedFolder {
    std::unique_ptr<DirListing> listing;
    std::unique_ptr<FolderAhead> entries;
  };

  // The walk will enter the sub-folder listed at `index` of `owner` next
  // (owner's listing holds its handle): the next idle worker opens it, and
  // once nothing is left to look up in the folder the walk is in, workers
  // look up its entries. One folder at a time; a later call replaces an
  // earlier one.
  // `folder`: the sub-folder's path relative to the start folder, without a
  // final delimiter, for the rows of the earlier catalogue.
  void openAhead(FolderAhead& owner, size_t index, std::string_view folder = {});

  // The earlier catalogue's rows of `folder` (relative, as above); nullptr
  // without a catalogue.
  std::shared_ptr<const EarlierFolder> earlierFolder(std::string_view folder) const;

  // The sub-folder `index` of `owner`, if it was opened ahead; else nothing.
  // Whatever else was asked for or opened ahead is closed: the walk calls
  // this on entering any folder, and a folder opened ahead is always the
  // next one it enters.
  OpenedFolder takeOpened(FolderAhead& owner, size_t index);

  // Closes what was opened ahead and drops what was asked for: the walk is
  // short of descriptors.
  void dropOpened();

 private:
  friend class FolderAhead;
  // `spare`: the worker's place among the spare ones; -1 for the others.
  void work(int spare);
  // Whether worker `spare` may take on work now.
  bool mayWork(int spare) const { return spare < 0 || spare < pace_.wanted(); }
  // Picture reads tell whether they waited only where the run adapts.
  bool paced() const { return adapts_; }
  // After a picture's reads: wakes spare workers (starting them the first
  // time) when the reads waited.
  void recordReads(bool waited);
  // Something waited for the device: the first time, every thread leaves
  // its own processor.
  void becameCold();
  bool changesDuringRun(const TSearchRec& entry) const;
  // The folder a worker looks up entries of next, or nullptr; under mutex_.
  FolderAhead* folderWithWork() const;
  // A worker may open the folder asked for now; under mutex_.
  bool mayOpen() const;
  // Opens the folder asked for; called with the lock held, returns with it.
  void openAsked(std::unique_lock<std::mutex>& lock);
  // Clears what was asked for and hands over what was opened, for the
  // caller to close outside the lock; under mutex_.
  OpenedFolder forgetOpened();
  // The slots of a folder of `count` entries, cleared: those of a folder
  // left, where there are enough, else new ones; `capacity` says how many
  // there are. A folder's slots are made on every folder, and new memory
  // costs a page fault per page on first touch, which on a virtual machine
  // took longer than looking the entries up: a tree of 10,000 tiny files
  // took 100 faults for them.
  std::unique_ptr<FolderAheadSlot[]> takeSlots(size_t count, size_t& capacity);
  void keepSlots(std::unique_ptr<FolderAheadSlot[]> slots, size_t capacity);

  const TProbeOptions probe_;
  const std::vector<TFileId> changing_;
  EarlierCatalogue* const earlier_;
  std::string askedFolder_;  // the folder asked for, relative; under mutex_
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a folder has work, or the run ends
  std::condition_variable idle_;  // a worker has left a folder
  FolderAhead* current_ = nullptr;  // the folder the walk is in; under mutex_
  bool stopping_ = false;           // under mutex_
  // The folder to open ahead (whose entry it is) and, once a worker has
  // tried, the folder opened; all under mutex_. `asked_` counts requests,
  // so that a worker whose folder is no longer wanted closes it again.
  FolderAhead* askedOwner_ = nullptr;
  size_t askedIndex_ = 0;
  uint64_t asked_ = 0;
  bool opening_ = false;  // a worker is opening it
  bool tried_ = false;    // a worker has opened it, or failed to
  // A folder is asked for that a worker may open now: workers busy with
  // entries turn to it first. Written under mutex_.
  std::atomic<bool> toOpen_{false};
  OpenedFolder opened_;
  // Slots of folders left, for folders made later; under mutex_.
  struct SpareSlots {
    std::unique_ptr<FolderAheadSlot[]> slots;
    size_t capacity = 0;
  };
  std::vector<SpareSlots> spareSlots_;
  const bool adapts_;  // to what the disk does
  ReadPace pace_;
  std::atomic<int> spareIds_{0};
  WorkerThreads threads_;  // starts after the members above are ready
  // Started by the first read that waits; under mutex_. Joined first.
  std::unique_ptr<WorkerThreads> spareThreads_;
};

// The entries of one open folder, handed to the walk in listing order. Made
// when the walk enters the folder. Destroying it (the walk leaves the folder,
// or an error ends the walk) starts no further work on it and waits for the
// workers still busy with its entries. Holds nothing but one slot per entry:
// the folder's path is the walk's.
class FolderAhead {
 public:
  // `earlier`: the earlier catalogue's rows of this folder, or nullptr.
  FolderAhead(ReadAhead& ahead, DirListing& listing, std::shared_ptr<const EarlierFolder> earlier = nullptr);
  ~FolderAhead();
  FolderAhead(const FolderAhead&) = delete;
  FolderAhead& operator=(const FolderAhead&) = delete;

  size_t count() const { return count_; }

  // Entry `index`, once it is looked up; the walk looks up later entries
  // itself while a worker is still busy with this one. Each index once, in
  // order. Raises what the listing raised for the entry.
  TLookedUpEntry& take(size_t index);

  // Entry `index`, taken already, looked up once more on the calling thread.
  TLookedUpEntry& lookUpAgain(size_t index);

  // No worker takes on a further entry; returns once none is busy with one,
  // so that the listing may be released. resume() lets them on again.
  void suspend();
  void resume();

 private:
  friend class ReadAhead;
  using Slot = FolderAheadSlot;

  // Looks up the next entry nobody has taken on, and says which in `taken`;
  // false when none is left or the folder is suspended.
  bool workNext(size_t& taken);
  void lookUp(size_t index, TLookedUpEntry& out);
  // Looks entry `index` up without opening it and compares it with the
  // earlier catalogue's row of it; true when nothing is left to do: it is no
  // picture, or the row's results are taken.
  bool lookUpAgainstEarlier(size_t index, PictureKind kind, TLookedUpEntry& out);
  // Workers may take it on; under ahead_.mutex_.
  bool open() const { return !exhausted_ && !suspended_.load(std::memory_order_relaxed); }

  ReadAhead& ahead_;
  DirListing& listing_;
  const std::shared_ptr<const EarlierFolder> earlier_;
  const size_t count_;
  size_t capacity_ = 0;  // of slots_
  std::unique_ptr<Slot[]> slots_;
  std::atomic<size_t> next_{0};        // the first entry nobody has taken on
  std::atomic<bool> suspended_{false};  // written under ahead_.mutex_
  bool exhausted_ = false;              // every entry taken on; under ahead_.mutex_
  int busy_ = 0;                        // workers at work on it; under ahead_.mutex_
};

}  // namespace orvelta
