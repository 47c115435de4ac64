#include "export/read_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/wait_flag.h"

namespace orvelta {

ReadAhead::ReadAhead(int workers, bool probePictures, std::vector<TFileId> changing)
    : probe_(probePictures),
      changing_(std::move(changing)),
      // Each thread on its own processor. Left to itself the system often
      // woke a worker on the processor of the walk that woke it, where the
      // two then took turns while the other processor stayed idle, until it
      // moved one of them, tens of milliseconds later: a walk over 10,000
      // files went no faster with a worker than without.
      threads_(workers, [this] { work(); }, Placement::ownProcessors) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // threads_ is destroyed first and joins the workers.
}

void ReadAhead::enter(FolderAhead* folder) {
  if (threads_.count() == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = folder;
  }
  if (folder != nullptr) wake_.notify_all();
}

void ReadAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (current_ != nullptr && current_->open()); });
    if (stopping_) return;
    FolderAhead* folder = current_;
    ++folder->busy_;
    lock.unlock();
    size_t taken = 0;
    while (folder->workNext(taken)) {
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

FolderAhead::FolderAhead(ReadAhead& ahead, DirListing& listing)
    : ahead_(ahead), listing_(listing), count_(listing.count()), slots_(std::make_unique<Slot[]>(count_)) {}

FolderAhead::~FolderAhead() {
  next_.store(count_, std::memory_order_relaxed);  // nothing more is taken on
  if (ahead_.threads_.count() == 0) return;
  std::unique_lock<std::mutex> lock(ahead_.mutex_);
  exhausted_ = true;
  if (ahead_.current_ == this) ahead_.current_ = nullptr;
  ahead_.idle_.wait(lock, [this] { return busy_ == 0; });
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
  const PictureKind kind = ahead_.probe_ ? pictureKindOf(listing_.nameAt(index)) : PictureKind::none;
  ReadFile file;
  try {
    out.Listed = listing_.lookUp(index, out.Entry, kind != PictureKind::none ? &file : nullptr);
    // A FIFO or device named like a picture is never opened: it could block.
    if (out.Listed && kind != PictureKind::none && out.Entry.IsRegular && !file.isOpen()) {
      file = listing_.tryOpenFile(out.Entry.Name, out.PictureOpen);
    }
  } catch (...) {
    // Nothing may leave a worker thread: the walk raises it at the entry.
    out.LookUpError = std::current_exception();
    return;
  }
  // One that can't be opened is named by the walk, which knows its path.
  if (!file.isOpen()) return;
  try {
    out.Picture = probeOpenPicture(kind, file);
  } catch (...) {
    out.PictureError = std::current_exception();
  }
}

}  // namespace orvelta
