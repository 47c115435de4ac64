#include "cli/catalogue_target.h"

#include "platform/file_identity.h"

namespace orvelta {

std::string catalogueTargetProblem(const std::string& path, const TRunSettings& settings) {
  const std::string named = "--sqlite " + path + ": ";
  // The run would empty the table first and then put the database in its
  // place, or the other way round: either way one of them is lost.
  if (namesSameFile(path, settings.PhotoTablePath)) return named + "das ist die Fototabelle dieses Laufs";
  if (namesSameFile(path, settings.SeriesTablePath)) return named + "das ist die Serientabelle dieses Laufs";
  switch (fileKindAt(path)) {
    case FileKind::folder: return named + "das ist ein Ordner";
    case FileKind::other: return named + "das ist keine gewöhnliche Datei (FIFO oder Gerät)";
    case FileKind::missing:
    case FileKind::regular: break;
  }
  return {};
}

}  // namespace orvelta
