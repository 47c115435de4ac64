#pragma once

#include <memory>
#include <string>

#include "platform/dir_listing.h"
#include "platform/table_file.h"

namespace orvelta {

// The operating-system services a run uses; tests hand a run fakes where a
// real mechanism can't cause the case.
class ExportPlatform {
 public:
  virtual ~ExportPlatform() = default;
  virtual std::unique_ptr<DirListing> openListing(const std::string& path) = 0;
  // As openListing, and `status` says why nothing was opened; a platform
  // that can't tell says refused, as if the permissions forbade it.
  virtual std::unique_ptr<DirListing> tryOpenListing(const std::string& path, OpenStatus& status) {
    std::unique_ptr<DirListing> listing = openListing(path);
    status = {listing != nullptr ? OpenResult::opened : OpenResult::refused, 0};
    return listing;
  }
  virtual std::unique_ptr<TableFile> newTableFile() = 0;
};

// The real file system and table files.
ExportPlatform& systemPlatform();

}  // namespace orvelta
