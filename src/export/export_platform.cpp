/*
 * Forwards a run's listing and table requests to the platform functions through one stateless
 * object.
 */
#include "export/export_platform.h"

namespace orvelta {
namespace {

class SystemPlatform final : public ExportPlatform {
 public:
  std::unique_ptr<DirListing> openListing(const std::string& path) override {
    return openDirListing(path);
  }
  // The base version reports any null listing as refused; this one passes on openDirListing's own
  // status.
  std::unique_ptr<DirListing> tryOpenListing(const std::string& path, OpenStatus& status) override {
    return openDirListing(path, status);
  }
  std::unique_ptr<TableFile> newTableFile() override { return makeTableFile(); }
};

}  // namespace

ExportPlatform& systemPlatform() {
  // Built on the first call; callers share it and must not delete it.
  static SystemPlatform platform;
  return platform;
}

}  // namespace orvelta
