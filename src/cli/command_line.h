#pragma once

#include <string>
#include <vector>

#include "export/run_settings.h"

namespace orvelta {

struct CommandLine {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  TRunSettings settings;
  std::string error;  // one line, for Action::usageError
  std::string sqlitePath;  // --sqlite FILE: the database to write besides the tables; empty: none
  bool full = false;       // --full: every picture read, the database written afresh
};

// Parses the console exporter's arguments (without the program name).
// `defaultStart` is used when no start folder is given.
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& defaultStart);

// The text of --help.
std::string usageText();

// The text of --version: the program's name and version, one line.
std::string versionText();

}  // namespace orvelta
