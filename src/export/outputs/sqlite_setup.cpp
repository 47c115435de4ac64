#include "export/outputs/sqlite_setup.h"

#include <sqlite3.h>

#include <mutex>

#ifdef ORVELTA_SQLITE_LOADED_LATE
#include "export/outputs/sqlite_library.h"
#endif

namespace orvelta {

#ifndef ORVELTA_SQLITE_LOADED_LATE
// Linked with the program.
static bool loadSqlite(std::string&) { return true; }
#endif

bool setUpSqlite(std::string& error) {
  if (!loadSqlite(error)) return false;
  static std::once_flag once;
  // Refused (SQLITE_MISUSE) once the library has started, as in a test that
  // opened a database of its own first: the tally then stays, which costs
  // time only.
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  return true;
}

}  // namespace orvelta
