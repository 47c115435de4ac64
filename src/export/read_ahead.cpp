#include "export/read_ahead.h"

#include <utility>

namespace orvelta {

ReadAhead::ReadAhead(int workers, bool probePictures)
    : probe_(probePictures), threads_(workers, [this] { work(); }) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // threads_ is destroyed first and joins the workers.
}

void ReadAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (current_ != nullptr && !current_->exhausted_); });
    if (stopping_) return;
    FolderAhead* folder = current_;
    ++folder->busy_;
    lock.unlock();
    while (folder->workNext()) {
    }
    lock.lock();
    folder->exhausted_ = true;
    if (--folder->busy_ == 0) idle_.notify_all();
  }
}

FolderAhead::FolderAhead(ReadAhead& ahead, DirListing& listing, std::string_view folder)
    : ahead_(ahead),
      listing_(listing),
      folder_(folder),
      count_(listing.count()),
      slots_(std::make_unique<Slot[]>(count_)) {
  if (ahead_.threads_.count() == 0) return;
  {
    std::lock_guard<std::mutex> lock(ahead_.mutex_);
    parent_ = ahead_.current_;
    ahead_.current_ = this;
  }
  if (count_ > 0) ahead_.wake_.notify_all();
}

FolderAhead::~FolderAhead() {
  next_.store(count_, std::memory_order_relaxed);  // nothing more is taken on
  if (ahead_.threads_.count() == 0) return;
  std::unique_lock<std::mutex> lock(ahead_.mutex_);
  exhausted_ = true;
  ahead_.current_ = parent_;
  // Entries of the folder the walk returns to may still wait for a worker.
  if (parent_ != nullptr && !parent_->exhausted_) ahead_.wake_.notify_all();
  ahead_.idle_.wait(lock, [this] { return busy_ == 0; });
}

const TLookedUpEntry& FolderAhead::take(size_t index) {
  Slot& slot = slots_[index];
  while (slot.done.load(std::memory_order_acquire) == 0) {
    // Rather than wait, take on the next entry; when every entry is taken
    // on, a worker is busy with this one.
    if (!workNext()) slot.done.wait(0, std::memory_order_acquire);
  }
  if (slot.value.LookUpError) std::rethrow_exception(slot.value.LookUpError);
  return slot.value;
}

bool FolderAhead::workNext() {
  const size_t index = next_.fetch_add(1, std::memory_order_relaxed);
  if (index >= count_) return false;
  Slot& slot = slots_[index];
  lookUp(index, slot.value);
  slot.done.store(1, std::memory_order_release);
  slot.done.notify_one();
  return true;
}

void FolderAhead::lookUp(size_t index, TLookedUpEntry& out) {
  // A picture is opened while it is looked up: its size and time then come
  // from the open file.
  const bool wantsFile = ahead_.probe_ && pictureKindOf(listing_.nameAt(index)) != PictureKind::none;
  ReadFile file;
  try {
    out.Listed = listing_.lookUp(index, out.Entry, wantsFile ? &file : nullptr);
  } catch (...) {
    // Nothing may leave a worker thread: the walk raises it at the entry.
    out.LookUpError = std::current_exception();
    return;
  }
  if (!out.Listed || !wantsFile || out.Entry.IsFolder) return;
  try {
    out.Picture = probePicture(listing_, out.Entry, std::move(file), folder_);
  } catch (...) {
    out.PictureError = std::current_exception();
  }
}

}  // namespace orvelta
