#include "export/folder_walk.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "export/export_platform.h"
#include "export/read_ahead.h"
#include "export/rows.h"
#include "export/text/text.h"
#include "platform/dir_listing.h"
#include "platform/paths.h"

namespace orvelta {
namespace {

// What the run's settings ask of each picture.
TProbeOptions probeOptionsOf(const TRunSettings& settings) {
  TProbeOptions options;
  options.Dimensions = settings.WithDimensions;
  options.Formats = settings.Formats;
  options.CaptureDate = settings.WithCaptureDate;
  // The rest of what the Exif block tells comes with the date: from the same
  // block, it costs hardly a byte more.
  options.ExifFacts = settings.WithCaptureDate;
  return options;
}

// Folders whose descriptors the walk keeps at most: the innermost levels.
// A quarter of what the process may hold open, less what the read-ahead's
// pictures and the folder it opens ahead need; photo collections are
// seldom deeper, so a run over one reopens nothing.
int heldFolders(int workers, bool openAhead) {
  return std::clamp(openFileLimit() / 4 - workers - (openAhead ? 1 : 0), 2, 16);
}

// Whether a worker may open the next folder before the walk gets there:
// not where descriptors are scarce.
bool mayOpenAhead(int workers) { return workers > 0 && openFileLimit() >= 64; }

// Sparse files may each claim nearly 8 EiB: the total stops at the largest
// value it can hold instead of wrapping round.
int64_t addSize(int64_t total, int64_t size) {
  int64_t sum = 0;
  if (__builtin_add_overflow(total, size, &sum)) return size < 0 ? INT64_MIN : INT64_MAX;
  return sum;
}

bool isFailure(const OpenStatus& status) {
  return status.Result == OpenResult::noHandles || status.Result == OpenResult::failed;
}

[[noreturn]] void throwFolderError(std::string_view folder, const OpenStatus& status) {
  if (folder.size() > 1 && folder.back() == kPathDelimiter) folder.remove_suffix(1);
  std::string message = "Cannot open folder ";
  message.append(folder);
  message += ": ";
  message += openErrorText(status);
  throw PictureError(message);
}

// One folder the walk is in, below the ones it will return to.
struct Level {
  Level(ReadAhead::OpenedFolder folder, size_t end)
      : listing(std::move(folder.listing)), ahead(std::move(folder.entries)), entries(*ahead), pathEnd(end) {}
  std::unique_ptr<DirListing> listing;
  std::unique_ptr<FolderAhead> ahead;  // after listing: goes first
  FolderAhead& entries;
  size_t next = 0;      // the next entry to take
  size_t pathEnd;       // the walk's path holds this folder's up to here
  size_t scanned = 0;   // entries before this one are not listed as folders, or taken
  bool held = true;     // the listing holds its descriptor
};

class Walk {
 public:
  Walk(TRunContext& run, ReadAhead& ahead, std::string& path)
      : run_(run),
        ahead_(ahead),
        path_(path),
        startLength_(run.Settings.StartPath.size()),
        openAhead_(mayOpenAhead(ahead.workers())),
        held_(static_cast<size_t>(heldFolders(ahead.mostWorkers(), openAhead_))) {}
  ~Walk() {
    // Innermost first: each folder waits for the workers still busy with it.
    // A folder opened ahead is closed with the folder it was opened from.
    ahead_.enter(nullptr);
    while (!levels_.empty()) levels_.pop_back();
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  int64_t walk(std::unique_ptr<DirListing> start);

 private:
  void enter(ReadAhead::OpenedFolder folder);
  void openNextAhead();
  void leave();
  TLookedUpEntry& take(Level& level, size_t index);
  std::unique_ptr<DirListing> openFolder(Level& level, std::string_view name);
  bool isOwnAncestor(const DirListing& folder, std::string_view name);
  OpenStatus reopen(size_t index);
  OpenStatus reopenByName(size_t index);
  void freeHandles();
  void count(const TLookedUpEntry& looked);
  // The earlier catalogue's name of the folder whose path ends at `end` of
  // the walk's path, with `name` after it when not empty.
  std::string_view earlierName(size_t end, std::string_view name = {});

  TRunContext& run_;
  ReadAhead& ahead_;
  std::string& path_;  // the folder the walk is in, ending in the delimiter
  const size_t startLength_;
  std::string earlierName_;
  const bool openAhead_;
  const size_t held_;
  std::deque<Level> levels_;  // a deque: a level never moves, the workers point at it
  // The identity of each level's folder, outermost first; side by side, so
  // that a look for a folder among them is a short scan.
  std::vector<TFileId> ids_;
};

int64_t Walk::walk(std::unique_ptr<DirListing> start) {
  int64_t total = 0;
  ReadAhead::OpenedFolder first;
  first.listing = std::move(start);
  enter(std::move(first));
  while (!levels_.empty()) {
    // Asked between entries, so the walk stops on a whole row; the levels
    // and the read-ahead wind down as on any other way out.
    if (run_.Reporter.stopRequested()) {
      run_.Stopped = true;
      break;
    }
    Level& level = levels_.back();
    if (level.next == level.entries.count()) {
      leave();
      continue;
    }
    const TLookedUpEntry& looked = take(level, level.next++);
    if (!looked.Listed) continue;
    const TSearchRec& entry = looked.Entry;
    if (entry.IsFolder) {
      // Opened relative to its parent: no path is resolved again from the
      // root. Usually a worker has opened it already.
      ReadAhead::OpenedFolder sub = ahead_.takeOpened(level.entries, level.next - 1);
      if (sub.listing == nullptr) sub.listing = openFolder(level, entry.Name);
      if (sub.listing == nullptr) continue;
      if (isOwnAncestor(*sub.listing, entry.Name)) {
        // Closed before anything else is opened ahead; entries first, the
        // workers may still be looking them up.
        sub.entries.reset();
        sub.listing.reset();
        openNextAhead();
        continue;
      }
      path_.append(entry.Name);
      path_ += kPathDelimiter;
      enter(std::move(sub));  // the sub-folder is walked before the entries after it
    } else {
      total = addSize(total, entry.Size);
      count(looked);
      ProcessFile(run_, path_, looked);
    }
  }
  return total;
}

void Walk::count(const TLookedUpEntry& looked) {
  TReuseCounts& counts = run_.Reuse;
  if (looked.Reused) ++counts.Reused;
  if (looked.Probed) ++counts.Probed;
  if (!looked.InEarlier) {
    ++counts.New;
    return;
  }
  ++run_.EarlierFiles;
  if (!looked.Unchanged) ++counts.Changed;
}

std::string_view Walk::earlierName(size_t end, std::string_view name) {
  earlierName_.assign(std::string_view(path_).substr(0, end).substr(std::min(startLength_, end)));
  if (name.empty()) {
    if (!earlierName_.empty()) earlierName_.pop_back();  // the final delimiter
  } else {
    earlierName_.append(name);
  }
  return earlierName_;
}

void Walk::enter(ReadAhead::OpenedFolder folder) {
  if (folder.entries == nullptr) {
    std::shared_ptr<const EarlierFolder> earlier;
    if (run_.Earlier != nullptr) earlier = ahead_.earlierFolder(earlierName(path_.size()));
    folder.entries = std::make_unique<FolderAhead>(ahead_, *folder.listing, std::move(earlier));
  }
  ids_.push_back(folder.listing->identity());
  levels_.emplace_back(std::move(folder), path_.size());
  if (levels_.size() > held_) {
    Level& outer = levels_[levels_.size() - 1 - held_];
    if (outer.held) {
      outer.entries.suspend();
      outer.listing->release();
      outer.held = false;
    }
  }
  // The next folder first: a worker woken for this one opens it before it
  // turns to the entries here, which the walk starts on meanwhile.
  openNextAhead();
  ahead_.enter(&levels_.back().entries);
}

// Asks the read-ahead to open the folder the walk enters next, when the
// listings say which it is: the first entry listed as a folder after the
// walk's place, in the folder it is in or else in the nearest one above.
// A folder whose listing holds no descriptor is passed over, and so is a
// tree whose listings can't tell folders from files: the walk opens those
// itself.
void Walk::openNextAhead() {
  if (!openAhead_) return;
  for (size_t i = levels_.size(); i-- > 0;) {
    Level& level = levels_[i];
    if (!level.held) return;
    const size_t count = level.entries.count();
    size_t& index = level.scanned;
    index = std::max(index, level.next);
    while (index < count && !level.listing->listedAsFolder(index)) ++index;
    if (index < count) {
      if (run_.Earlier != nullptr) {
        ahead_.openAhead(level.entries, index, earlierName(level.pathEnd, level.listing->nameAt(index)));
      } else {
        ahead_.openAhead(level.entries, index);
      }
      return;
    }
  }
}

void Walk::leave() {
  const size_t index = levels_.size() - 1;
  if (index > 0 && !levels_[index - 1].held) {
    const OpenStatus status = reopen(index - 1);
    if (isFailure(status)) throwFolderError(std::string_view(path_).substr(0, levels_[index - 1].pathEnd), status);
    // Refused or gone since: what is left of it can't be looked up.
    if (status.Result != OpenResult::opened) levels_[index - 1].next = levels_[index - 1].entries.count();
  }
  if (index > 0) ahead_.enter(&levels_[index - 1].entries);
  levels_.pop_back();
  ids_.pop_back();
  if (levels_.empty()) {
    ahead_.enter(nullptr);
    return;
  }
  path_.resize(levels_.back().pathEnd);
  if (levels_.back().held) levels_.back().entries.resume();
  openNextAhead();
}

TLookedUpEntry& Walk::take(Level& level, size_t index) {
  TLookedUpEntry* looked = &level.entries.take(index);
  if (looked->PictureOpen.Result == OpenResult::opened) return *looked;
  if (looked->PictureOpen.Result == OpenResult::noHandles) {
    // Out of descriptors, maybe through the walk's own: try again once
    // every other is closed.
    freeHandles();
    looked = &level.entries.lookUpAgain(index);
    level.entries.resume();
  }
  if (looked->PictureOpen.Result != OpenResult::opened) {
    // Raised by ProcessFile where the dimension columns are written.
    looked->PictureError = std::make_exception_ptr(PictureError(cannotOpenText(path_, looked->Entry.Name)));
  }
  return *looked;
}

std::unique_ptr<DirListing> Walk::openFolder(Level& level, std::string_view name) {
  OpenStatus status;
  std::unique_ptr<DirListing> sub = level.listing->tryOpenFolder(name, status);
  if (sub == nullptr && status.Result == OpenResult::noHandles) {
    freeHandles();
    sub = level.listing->tryOpenFolder(name, status);
    level.entries.resume();
  }
  if (sub == nullptr && isFailure(status)) {
    std::string folder = path_;
    folder.append(name);
    throwFolderError(folder, status);
  }
  return sub;
}

// Whether `folder`, the sub-folder `name` of the folder the walk is in, is
// that folder or one of those around it, which the walk would list again
// and again; the reporter is told of it.
bool Walk::isOwnAncestor(const DirListing& folder, std::string_view name) {
  const TFileId id = folder.identity();
  if (!id.known() || std::find(ids_.begin(), ids_.end(), id) == ids_.end()) return false;
  std::string shown;
  appendNameText(shown, path_);
  appendNameText(shown, name);
  run_.Reporter.ownAncestorSkipped(shown);
  return true;
}

// Opens the released level `index` again for the walk's return to it from
// the level below, which is open.
OpenStatus Walk::reopen(size_t index) {
  OpenStatus status = levels_[index].listing->reopenAbove(*levels_[index + 1].listing);
  // Its sub-folder may have been moved elsewhere: then by its names from
  // the nearest folder still open above it, or from the start path.
  if (status.Result != OpenResult::opened) status = reopenByName(index);
  if (status.Result == OpenResult::noHandles) {
    freeHandles();
    status = levels_[index].listing->reopenAbove(*levels_[index + 1].listing);
    if (status.Result != OpenResult::opened) status = reopenByName(index);
    levels_.back().entries.resume();
  }
  if (status.Result == OpenResult::opened) levels_[index].held = true;
  return status;
}

OpenStatus Walk::reopenByName(size_t index) {
  size_t from = index;
  while (from > 0 && !levels_[from - 1].held) --from;
  // levels_[from] is the first one to open: from its parent, or the start path.
  for (size_t i = from; i <= index; ++i) {
    Level& level = levels_[i];
    const OpenStatus status =
        i == 0 ? level.listing->reopenIn(nullptr, std::string_view(path_).substr(0, level.pathEnd))
               : level.listing->reopenIn(levels_[i - 1].listing.get(),
                                         std::string_view(path_).substr(levels_[i - 1].pathEnd,
                                                                        level.pathEnd - 1 - levels_[i - 1].pathEnd));
    if (status.Result != OpenResult::opened) return status;
    level.held = true;
    // The ones passed through go back to released, outside the innermost few.
    if (i > from && i - 1 + held_ < levels_.size()) {
      levels_[i - 1].listing->release();
      levels_[i - 1].held = false;
    }
  }
  return {};
}

// Closes every descriptor the walk can do without: the read-ahead's (its
// workers pause, every folder suspended) and those of all folders but the
// one the walk is in. The caller resumes that one.
void Walk::freeHandles() {
  ahead_.dropOpened();
  for (Level& level : levels_) level.entries.suspend();
  for (size_t i = 0; i + 1 < levels_.size(); ++i) {
    if (!levels_[i].held) continue;
    levels_[i].listing->release();
    levels_[i].held = false;
  }
}

}  // namespace

int64_t ScanFolder(TRunContext& run, std::string path) {
  if (path.empty() || path.back() != kPathDelimiter) path += kPathDelimiter;
  OpenStatus status;
  std::unique_ptr<DirListing> listing = run.Platform.tryOpenListing(path, status);
  if (listing == nullptr) {
    if (isFailure(status)) throwFolderError(path, status);
    return 0;
  }
  // The tables are open by now and grow while the walk writes rows.
  std::vector<TFileId> tables;
  for (const std::string* table : {&run.Settings.PhotoTablePath, &run.Settings.SeriesTablePath}) {
    const TFileId id = identifyFile(*table);
    if (id.known()) tables.push_back(id);
  }
  const int busy = run.Sink != nullptr ? run.Sink->busyThreads() : 0;
  ReadAhead ahead(readAheadWorkers(run.Settings, busy), probeOptionsOf(run.Settings), std::move(tables),
                  readAheadSpare(run.Settings, busy), run.Earlier);
  // Cleared on every way out, a picture error included: the threads end here.
  struct Attach {
    TRunContext& run;
    ~Attach() { run.Ahead = nullptr; }
  } attach{run};
  run.Ahead = &ahead;
  Walk walk(run, ahead, path);
  return walk.walk(std::move(listing));
}

}  // namespace orvelta
