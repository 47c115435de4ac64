#pragma once

#include <string>

namespace orvelta {

// Where SQLite is loaded when the first catalogue is opened (Linux): binds
// its functions, the first time; false, with the reason in `error`, when
// the library can't be had. Nothing calls an SQLite function before.
bool loadSqlite(std::string& error);

}  // namespace orvelta
