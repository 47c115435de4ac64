#include "export/run_settings.h"

#include "platform/paths.h"

namespace orvelta {

void normaliseStartPath(std::string& path) {
  if (path.empty() || path.back() != kPathDelimiter) path += kPathDelimiter;
}

void deriveTablePaths(TRunSettings& settings) {
  settings.PhotoTablePath = settings.StartPath + kPhotoTableName;
  settings.SeriesTablePath = settings.StartPath + kSeriesTableName;
}

TRunSettings defaultSettingsFor(std::string startPath) {
  TRunSettings settings;
  settings.StartPath = std::move(startPath);
  normaliseStartPath(settings.StartPath);
  deriveTablePaths(settings);
  return settings;
}

}  // namespace orvelta
