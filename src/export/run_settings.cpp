#include "export/run_settings.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/worker_threads.h"

namespace orvelta {

void normaliseStartPath(std::string& path) {
  if (path.empty() || path.back() != kPathDelimiter) path += kPathDelimiter;
}

void deriveTablePaths(TRunSettings& settings) {
  settings.PhotoTablePath = settings.StartPath + kPhotoTableName;
  settings.SeriesTablePath = settings.StartPath + kSeriesTableName;
}

bool prepareStartPath(TRunSettings& settings, std::string& error) {
  if (!makeAbsolute(settings.StartPath, error)) return false;
  deriveTablePaths(settings);
  return true;
}

TRunSettings defaultSettingsFor(std::string startPath) {
  TRunSettings settings;
  settings.StartPath = std::move(startPath);
  normaliseStartPath(settings.StartPath);
  deriveTablePaths(settings);
  return settings;
}

int readAheadWorkers(const TRunSettings& settings, int busyThreads) {
  if (settings.ReadAheadThreads != kReadAheadAuto) return settings.ReadAheadThreads > 0 ? settings.ReadAheadThreads : 0;
  // A share answers many requests at once while each one waits a round trip:
  // keep enough in flight. On a local disk the work is the processors', and
  // the walk's own thread is one of them (it writes the rows and looks
  // entries up itself while it would wait); one thread more than there are
  // processors only costs switching between them. A thread that shares its
  // processor with the catalogue's writer slows both: over 100,000 files a
  // run with the catalogue took 0.80x the time with one thread fewer.
  if (isOnNetworkShare(settings.StartPath)) return kNetworkReadAheadThreads;
  const int others = processorCount() - 1 - busyThreads;
  return others > 0 ? others : 1;
}

int readAheadSpare(const TRunSettings& settings, int busyThreads) {
  if (settings.ReadAheadThreads != kReadAheadAuto || isOnNetworkShare(settings.StartPath)) return -1;
  // A cold disk answers many reads at once, as a share does: sixteen in
  // flight took a cold run over 100,000 files with dimensions from 8.1 s to
  // 3.1 s, and 32 or 64 did no better.
  const int spare = kNetworkReadAheadThreads - readAheadWorkers(settings, busyThreads);
  return spare > 0 ? spare : 0;
}

}  // namespace orvelta
