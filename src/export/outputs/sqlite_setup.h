#pragma once

namespace orvelta {

// Sets SQLite up for the program before its first database is opened: no
// tally of the library's memory, which would take a lock at every
// allocation of the catalogue's writer. Called by whatever opens a
// catalogue; only the first call does anything.
void setUpSqlite();

}  // namespace orvelta
