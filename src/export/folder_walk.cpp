#include "export/folder_walk.h"

#include "export/export_platform.h"
#include "export/picture_probe.h"
#include "export/rows.h"
#include "platform/paths.h"

namespace orvelta {

int64_t ScanFolder(TRunContext& run, DirListing& listing, std::string& folder) {
  int64_t total = 0;
  TSearchRec entry;
  while (listing.next(entry)) {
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
      ProcessFile(run, listing, folder, entry);
    }
  }
  return total;
}

int64_t ScanFolder(TRunContext& run, std::string path) {
  if (path.empty() || path.back() != kPathDelimiter) path += kPathDelimiter;
  std::unique_ptr<DirListing> listing = run.Platform.openListing(path);
  if (listing == nullptr) return 0;
  // Every picture is opened for its dimensions: the listing may as well
  // open it when it lists it.
  if (run.Settings.WithDimensions) {
    listing->openWhileListing([](std::string_view name) { return pictureKindOf(name) != PictureKind::none; });
  }
  return ScanFolder(run, *listing, path);
}

}  // namespace orvelta
