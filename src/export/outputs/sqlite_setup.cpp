#include "export/outputs/sqlite_setup.h"

#include <sqlite3.h>

#include <mutex>

namespace orvelta {

void setUpSqlite() {
  static std::once_flag once;
  // Refused (SQLITE_MISUSE) once the library has started, as in a test that
  // opened a database of its own first: the tally then stays, which costs
  // time only.
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace orvelta
