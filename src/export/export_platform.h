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
  virtual std::unique_ptr<TableFile> newTableFile() = 0;
};

// The real file system and table files.
ExportPlatform& systemPlatform();

}  // namespace orvelta
