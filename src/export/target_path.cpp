/*
 * Turns a path into the form the tables show: the relative forms cut the start folder off by
 * length, without comparing it, and may put parent steps in front.
 */
#include "export/target_path.h"

#include "export/text/text.h"
#include "platform/paths.h"

namespace orvelta {

void appendTargetPath(std::string& out, std::string_view path, TPathMode mode,
                      size_t startPathLength, bool dropLast, LineBreaks breaks) {
  const size_t start = out.size();
  static constexpr char kUp[] = {'.', '.', kPathDelimiter, '.', '.', kPathDelimiter};
  switch (mode) {
    case pmAbsolute:
      break;
    case pmRelative:
      // Capped because remove_prefix past the end is undefined; a shorter path becomes empty.
      path.remove_prefix(std::min(startPathLength, path.size()));
      break;
    case pmRelativeUp:
      out.append(kUp, 3);
      path.remove_prefix(std::min(startPathLength, path.size()));
      break;
    case pmRelativeUpUp:
      out.append(kUp, 6);
      path.remove_prefix(std::min(startPathLength, path.size()));
      break;
  }
  appendName(out, path, breaks);
  // Measured from `start`, so text already in `out` survives. The start folder itself under
  // pmRelativeUp gives "../", then "..".
  if (dropLast && out.size() > start) out.pop_back();
}

std::string MakeTargetPath(std::string_view path, TPathMode mode, size_t startPathLength,
                           bool dropLast) {
  std::string out;
  appendTargetPath(out, path, mode, startPathLength, dropLast);
  return out;
}

}  // namespace orvelta
