#pragma once

#include <string>

#include "export/run_settings.h"

namespace orvelta {

// Why `path` can't take the database of --sqlite for a run with `settings`,
// in the words of the exporter's messages; empty when it can. Refused
// before the run starts, as nothing of it could be kept: a path that names
// one of the run's own tables (also through a symbolic link, a hard link or
// another spelling of the folder, and while neither exists yet), a folder,
// and what is no regular file (a FIFO, a device).
std::string catalogueTargetProblem(const std::string& path, const TRunSettings& settings);

}  // namespace orvelta
