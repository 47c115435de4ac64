#include "export/folder_walk.h"

#include "export/export_platform.h"
#include "export/read_ahead.h"
#include "export/rows.h"
#include "platform/paths.h"

namespace orvelta {

int64_t ScanFolder(TRunContext& run, DirListing& listing, std::string& folder) {
  int64_t total = 0;
  FolderAhead ahead(*run.Ahead, listing, folder);
  for (size_t i = 0; i < ahead.count(); ++i) {
    const TLookedUpEntry& looked = ahead.take(i);
    if (!looked.Listed) continue;
    const TSearchRec& entry = looked.Entry;
    if (entry.IsFolder) {
      // Opened relative to its parent: no path is resolved again from the root.
      std::unique_ptr<DirListing> sub = listing.openFolder(entry.Name);
      if (sub == nullptr) continue;
      const size_t length = folder.size();
      folder.append(entry.Name);
      folder += kPathDelimiter;
      total += ScanFolder(run, *sub, folder);
      folder.resize(length);
    } else {
      total += entry.Size;
      ProcessFile(run, folder, looked);
    }
  }
  return total;
}

int64_t ScanFolder(TRunContext& run, std::string path) {
  if (path.empty() || path.back() != kPathDelimiter) path += kPathDelimiter;
  std::unique_ptr<DirListing> listing = run.Platform.openListing(path);
  if (listing == nullptr) return 0;
  ReadAhead ahead(readAheadWorkers(run.Settings), run.Settings.WithDimensions);
  // Cleared on every way out, a picture error included: the threads end here.
  struct Attach {
    TRunContext& run;
    ~Attach() { run.Ahead = nullptr; }
  } attach{run};
  run.Ahead = &ahead;
  return ScanFolder(run, *listing, path);
}

}  // namespace orvelta
