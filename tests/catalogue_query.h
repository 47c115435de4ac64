#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "export/outputs/sqlite_setup.h"

namespace orvelta::testing {

using Value = std::optional<std::string>;  // nullopt: NULL
using Rows = std::vector<std::vector<Value>>;

// The rows of `sql` over the database at `path`, every column as its bytes;
// a failure of the test where it can't be opened or the query is refused.
inline Rows query(const std::string& path, const std::string& sql) {
  Rows rows;
  if (std::string missing; !setUpSqlite(missing)) {
    ADD_FAILURE() << "no SQLite: " << missing;
    return rows;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<Value>& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
          row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, i))));
        }
      }
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

}  // namespace orvelta::testing
