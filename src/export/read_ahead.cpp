#include "export/read_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/wait_flag.h"

namespace orvelta {

namespace {

TProbeOptions dimensionsOnly(bool probePictures) {
  TProbeOptions options;
  options.Dimensions = probePictures;
  return options;
}

}  // namespace

ReadAhead::ReadAhead(int workers, bool probePictures, std::vector<TFileId> changing)
    : ReadAhead(workers, dimensionsOnly(probePictures), std::move(changing)) {}

ReadAhead::ReadAhead(int workers, const TProbeOptions& probe, std::vector<TFileId> changing, int spare,
                     EarlierCatalogue* earlier)
    : probe_(probe),
      changing_(std::move(changing)),
      earlier_(earlier),
      adapts_(workers > 0 && spare >= 0),
      pace_(adapts_ && probe.probes() ? spare : 0),
      // Each thread on its own processor. Left to itself the system often
      // woke a worker on the processor of the walk that woke it, where the
      // two then took turns while the other processor stayed idle, until it
      // moved one of them, tens of milliseconds later: a walk over 10,000
      // files went no faster with a worker than without.
      threads_(workers, [this] { work(-1); }, Placement::ownProcessors) {}

ReadAhead::~ReadAhead() {
  dropOpened();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // spareThreads_ and threads_ are destroyed first and join the workers.
}

int ReadAhead::spareStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spareThreads_ == nullptr ? 0 : spareThreads_->count();
}

void ReadAhead::becameCold() {
  // Threads that wait for the device gain nothing from a processor of their
  // own, and on a busy machine the walk bound to one waited for it while
  // others were free: a cold run over 100,000 files with dimensions took
  // 6.7 to 8.7 s bound, 3.3 to 4.1 s unbound; walk-only 0.73 to 0.78 s
  // against 0.52 to 0.56 s.
  if (pace_.markCold()) threads_.unbind();
}

void ReadAhead::recordReads(bool waited) {
  if (waited) becameCold();
  if (!pace_.record(waited)) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unbound: the processors are not what they wait for.
    if (spareThreads_ == nullptr && !stopping_ && threads_.count() > 0) {
      try {
        spareThreads_ = std::make_unique<WorkerThreads>(
            pace_.spare(), [this] { work(spareIds_.fetch_add(1, std::memory_order_relaxed)); }, Placement::any);
      } catch (...) {
        // No memory for them: the run goes on with the workers it has.
      }
    }
  }
  wake_.notify_all();
}

void ReadAhead::enter(FolderAhead* folder) {
  if (threads_.count() == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = folder;
  }
  if (folder != nullptr) wake_.notify_all();
}

std::shared_ptr<const EarlierFolder> ReadAhead::earlierFolder(std::string_view folder) const {
  return earlier_ != nullptr ? earlier_->folder(folder) : nullptr;
}

void ReadAhead::openAhead(FolderAhead& owner, size_t index, std::string_view folder) {
  if (threads_.count() == 0) return;
  OpenedFolder stale;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (askedOwner_ == &owner && askedIndex_ == index) return;  // asked for already
    stale = forgetOpened();
    askedOwner_ = &owner;
    askedIndex_ = index;
    if (earlier_ != nullptr) askedFolder_.assign(folder);
    toOpen_.store(true, std::memory_order_relaxed);
  }
  wake_.notify_one();
}

ReadAhead::OpenedFolder ReadAhead::takeOpened(FolderAhead& owner, size_t index) {
  if (threads_.count() == 0) return {};
  OpenedFolder taken;
  OpenedFolder stale;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool wanted = askedOwner_ == &owner && askedIndex_ == index;
    // A worker busy opening this very folder is nearly done: waiting costs
    // less than opening it once more.
    if (wanted) idle_.wait(lock, [this] { return !opening_; });
    if (wanted && tried_) taken = std::move(opened_);
    stale = forgetOpened();
  }
  return taken;
}

void ReadAhead::dropOpened() {
  if (threads_.count() == 0) return;
  OpenedFolder stale;
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !opening_; });
  stale = forgetOpened();
  lock.unlock();
}

namespace {

// Slots kept for later folders: a few folders' worth, of folders of the
// usual size (a few hundred files); those of a bigger folder go.
constexpr size_t kSpareSlotArrays = 8;
constexpr size_t kSpareSlotsMost = 1024;
// Slots come in steps, so that a folder a little bigger than the one
// before still finds some.
constexpr size_t kSlotStep = 64;

}  // namespace

std::unique_ptr<FolderAheadSlot[]> ReadAhead::takeSlots(size_t count, size_t& capacity) {
  std::unique_ptr<FolderAheadSlot[]> slots;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The smallest that is big enough.
    auto best = spareSlots_.end();
    for (auto spare = spareSlots_.begin(); spare != spareSlots_.end(); ++spare) {
      if (spare->capacity >= count && (best == spareSlots_.end() || spare->capacity < best->capacity)) best = spare;
    }
    if (best != spareSlots_.end()) {
      slots = std::move(best->slots);
      capacity = best->capacity;
      spareSlots_.erase(best);
    }
  }
  if (slots == nullptr) {
    capacity = (count + kSlotStep - 1) / kSlotStep * kSlotStep;
    return std::make_unique<FolderAheadSlot[]>(capacity);
  }
  for (size_t i = 0; i < count; ++i) {
    slots[i].done.store(0, std::memory_order_relaxed);
    slots[i].value = TLookedUpEntry{};
  }
  return slots;
}

void ReadAhead::keepSlots(std::unique_ptr<FolderAheadSlot[]> slots, size_t capacity) {
  if (slots == nullptr || capacity > kSpareSlotsMost) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (spareSlots_.size() >= kSpareSlotArrays) return;
  spareSlots_.push_back({std::move(slots), capacity});
}

ReadAhead::OpenedFolder ReadAhead::forgetOpened() {
  askedOwner_ = nullptr;
  toOpen_.store(false, std::memory_order_relaxed);
  ++asked_;
  tried_ = false;
  return std::move(opened_);
}

bool ReadAhead::mayOpen() const {
  return askedOwner_ != nullptr && !opening_ && !tried_ &&
         !askedOwner_->suspended_.load(std::memory_order_relaxed);
}

FolderAhead* ReadAhead::folderWithWork() const {
  if (current_ != nullptr && current_->open()) return current_;
  // The walk enters it next.
  if (opened_.entries != nullptr && opened_.entries->open()) return opened_.entries.get();
  return nullptr;
}

void ReadAhead::openAsked(std::unique_lock<std::mutex>& lock) {
  FolderAhead& owner = *askedOwner_;
  const size_t index = askedIndex_;
  const uint64_t request = asked_;
  const std::string relative = earlier_ != nullptr ? askedFolder_ : std::string();
  opening_ = true;
  toOpen_.store(false, std::memory_order_relaxed);
  ++owner.busy_;  // its listing stays open meanwhile
  lock.unlock();
  OpenedFolder folder;
  // Whether the listing read from the device: a walk-only run has no other
  // sign of a cold tree. Two calls a folder, until one has waited.
  const bool watch = adapts_ && !pace_.cold();
  const uint64_t readsBefore = watch ? owner.listing_.deviceReadsOfThread() : 0;
  try {
    OpenStatus status;
    folder.listing = owner.listing_.tryOpenFolder(owner.listing_.nameAt(index), status);
    if (folder.listing != nullptr) {
      folder.entries = std::make_unique<FolderAhead>(*this, *folder.listing, earlierFolder(relative));
    }
  } catch (...) {
    // The walk opens it itself and meets the error there.
    folder = OpenedFolder{};
  }
  if (watch && owner.listing_.deviceReadsOfThread() > readsBefore) becameCold();
  lock.lock();
  if (request == asked_) {
    tried_ = true;  // opened, or the walk opens it itself
    opened_ = std::move(folder);
  } else {
    // No longer wanted: closed before anyone waiting for this worker goes
    // on, so that its descriptor is free by then.
    lock.unlock();
    folder = OpenedFolder{};
    lock.lock();
  }
  opening_ = false;
  --owner.busy_;
  idle_.notify_all();
}

void ReadAhead::work(int spare) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this, spare] {
      return stopping_ || (mayWork(spare) && (mayOpen() || folderWithWork() != nullptr));
    });
    if (stopping_) return;
    // Opening the next folder comes first: the walk has it at hand when it
    // gets there, and the entries of the one it is in keep the others busy
    // meanwhile.
    if (mayOpen()) {
      openAsked(lock);
      continue;
    }
    // Nothing to open now: another worker is at it, or it was asked for in
    // a folder whose listing the walk has released since (workers open it
    // once the walk has opened that folder again). Entries go on meanwhile.
    toOpen_.store(false, std::memory_order_relaxed);
    FolderAhead* folder = folderWithWork();
    ++folder->busy_;
    lock.unlock();
    size_t taken = 0;
    // A folder to open comes before the entries still left here; a spare
    // worker no longer wanted goes back to sleep.
    while (!toOpen_.load(std::memory_order_relaxed) && mayWork(spare) && folder->workNext(taken)) {
    }
    lock.lock();
    // Left because the folder was suspended, or because it has no entry left.
    if (folder->next_.load(std::memory_order_relaxed) >= folder->count_) folder->exhausted_ = true;
    if (--folder->busy_ == 0) idle_.notify_all();
  }
}

bool ReadAhead::changesDuringRun(const TSearchRec& entry) const {
  return !entry.IsFolder && entry.Id.known() &&
         std::find(changing_.begin(), changing_.end(), entry.Id) != changing_.end();
}

FolderAhead::FolderAhead(ReadAhead& ahead, DirListing& listing, std::shared_ptr<const EarlierFolder> earlier)
    : ahead_(ahead),
      listing_(listing),
      earlier_(std::move(earlier)),
      count_(listing.count()),
      slots_(ahead.takeSlots(count_, capacity_)) {}

FolderAhead::~FolderAhead() {
  next_.store(count_, std::memory_order_relaxed);  // nothing more is taken on
  ReadAhead::OpenedFolder stale;
  if (ahead_.threads_.count() > 0) {
    std::unique_lock<std::mutex> lock(ahead_.mutex_);
    exhausted_ = true;
    if (ahead_.current_ == this) ahead_.current_ = nullptr;
    ahead_.idle_.wait(lock, [this] { return busy_ == 0; });
    // A sub-folder opened ahead that the walk never entered.
    if (ahead_.askedOwner_ == this) stale = ahead_.forgetOpened();
  }
  // No worker is at the slots any more.
  ahead_.keepSlots(std::move(slots_), capacity_);
}

TLookedUpEntry& FolderAhead::take(size_t index) {
  Slot& slot = slots_[index];
  bool lookedUpNow = false;
  while (slot.done.load(std::memory_order_acquire) == 0) {
    // Rather than wait, take on the next entry; when every entry is taken
    // on, a worker is busy with this one.
    size_t taken = 0;
    if (!workNext(taken)) {
      waitWhileZero(slot.done);
    } else if (taken == index) {
      lookedUpNow = true;
    }
  }
  TLookedUpEntry& looked = slot.value;
  if (looked.LookUpError) std::rethrow_exception(looked.LookUpError);
  // One of the run's own tables grows while the walk writes rows: only what
  // it shows now is what it shows when each entry is looked up in turn.
  if (!lookedUpNow && looked.Listed && ahead_.changesDuringRun(looked.Entry)) return lookUpAgain(index);
  return looked;
}

TLookedUpEntry& FolderAhead::lookUpAgain(size_t index) {
  TLookedUpEntry& looked = slots_[index].value;
  looked = TLookedUpEntry{};
  lookUp(index, looked);
  if (looked.LookUpError) std::rethrow_exception(looked.LookUpError);
  return looked;
}

void FolderAhead::suspend() {
  if (ahead_.threads_.count() == 0) return;
  std::unique_lock<std::mutex> lock(ahead_.mutex_);
  suspended_.store(true, std::memory_order_relaxed);
  ahead_.idle_.wait(lock, [this] { return busy_ == 0; });
}

void FolderAhead::resume() {
  if (ahead_.threads_.count() == 0) return;
  {
    std::lock_guard<std::mutex> lock(ahead_.mutex_);
    if (!suspended_.load(std::memory_order_relaxed)) return;
    suspended_.store(false, std::memory_order_relaxed);
  }
  ahead_.wake_.notify_all();
}

bool FolderAhead::workNext(size_t& taken) {
  // Read without the lock: a worker that misses the change takes on one
  // entry more, and suspend() waits for it.
  if (suspended_.load(std::memory_order_relaxed)) return false;
  const size_t index = next_.fetch_add(1, std::memory_order_relaxed);
  if (index >= count_) return false;
  Slot& slot = slots_[index];
  lookUp(index, slot.value);
  slot.done.store(1, std::memory_order_release);
  wakeWaiter(slot.done);
  taken = index;
  return true;
}

void FolderAhead::lookUp(size_t index, TLookedUpEntry& out) {
  // A picture is opened while it is looked up: its size and time then come
  // from the open file.
  const PictureKind kind = ahead_.probe_.probes() ? pictureKindOf(listing_.nameAt(index), ahead_.probe_.Formats)
                                                  : PictureKind::none;
  ReadFile file;
  try {
    if (earlier_ != nullptr && lookUpAgainstEarlier(index, kind, out)) return;
    out.Listed = listing_.lookUp(index, out.Entry, kind != PictureKind::none ? &file : nullptr);
    // A FIFO or device named like a picture is never opened: it could block.
    if (out.Listed && kind != PictureKind::none && out.Entry.IsRegular && !file.isOpen()) {
      file = listing_.tryOpenFile(out.Entry.Name, out.PictureOpen);
    }
    out.Probed = out.Listed && kind != PictureKind::none && out.Entry.IsRegular;
  } catch (...) {
    // Nothing may leave a worker thread: the walk raises it at the entry.
    out.LookUpError = std::current_exception();
    return;
  }
  // One that can't be opened is named by the walk, which knows its path.
  if (!file.isOpen()) return;
  const bool paced = ahead_.paced();
  if (paced) file.expectLength(static_cast<uint64_t>(out.Entry.Size));
  try {
    TProbed probed = probeOpenPicture(kind, file, static_cast<uint64_t>(out.Entry.Size), ahead_.probe_);
    out.Picture = probed.Size;
    out.Captured = probed.Exif.Captured;
    if (ahead_.probe_.ExifFacts) out.Exif = std::make_unique<TExifFacts>(std::move(probed.Exif));
  } catch (...) {
    out.PictureError = std::current_exception();
  }
  if (paced) ahead_.recordReads(file.waitedForDevice());
}

bool FolderAhead::lookUpAgainstEarlier(size_t index, PictureKind kind, TLookedUpEntry& out) {
  // No file is opened for this: one unchanged since is never opened at all.
  out.Listed = listing_.lookUp(index, out.Entry, nullptr);
  if (!out.Listed || out.Entry.IsFolder) return true;
  const TEarlierPhoto* row = earlier_->find(out.Entry.Name);
  if (row != nullptr) {
    out.InEarlier = true;
    out.Unchanged = row->sameFile(out.Entry);
    out.FirstRun = row->FirstRun;
  }
  if (kind == PictureKind::none || !out.Entry.IsRegular) return true;
  if (!out.Unchanged) {
    // Looked up once more as without the catalogue, the file opened.
    const bool inEarlier = out.InEarlier;
    const int64_t firstRun = out.FirstRun;
    out = TLookedUpEntry{};
    out.InEarlier = inEarlier;
    out.FirstRun = firstRun;
    return false;
  }
  out.Reused = true;
  const TProbeOptions& probe = ahead_.probe_;
  if (row->Failed) {
    out.PictureError = std::make_exception_ptr(PictureError(std::string(row->Error)));
  } else {
    out.Picture = row->Picture;
    if (probe.CaptureDate) {
      out.Captured = row->Captured;
      if (probe.ExifFacts && row->Exif != nullptr) out.Exif = std::make_unique<TExifFacts>(*row->Exif);
    }
  }
  // A listing that tells the identity only of an opened file (Windows).
  if (!out.Entry.Id.known()) out.Entry.Id = row->Id;
  return true;
}

}  // namespace orvelta
