#pragma once

#include <string>

namespace orvelta {

// Sets SQLite up for the program before its first database is opened: binds
// the library where it is loaded when first needed (Linux), and keeps no
// tally of the library's memory, which would take a lock at every
// allocation of the catalogue's writer. Called by whatever opens a
// catalogue; only the first call does anything. False, with the reason in
// `error`, when the library can't be had.
bool setUpSqlite(std::string& error);

}  // namespace orvelta
