// The SQLite functions the program calls, bound to the system's library
// when the first catalogue is opened rather than when the program starts:
// most runs open none. loadSqlite() binds them; nothing calls one before.
#include <sqlite3.h>

#include <cstdarg>
#include <string>

#include "export/outputs/sqlite_library.h"
#include "platform/shared_library.h"

// One list feeds both the names looked up and the pointers that hold them, so the two can't fall
// out of step. A function added here also needs its forwarding definition in the extern "C" block
// below, with the header's signature.
#define ORVELTA_SQLITE_FUNCTIONS(X)                                                                         \
  X(sqlite3_bind_double) X(sqlite3_bind_int) X(sqlite3_bind_int64) X(sqlite3_bind_null) X(sqlite3_bind_text) \
  X(sqlite3_bind_value) X(sqlite3_clear_bindings) X(sqlite3_close) X(sqlite3_column_bytes)                    \
  X(sqlite3_column_count) X(sqlite3_column_double) X(sqlite3_column_int) X(sqlite3_column_int64)             \
  X(sqlite3_column_text) X(sqlite3_column_type) X(sqlite3_column_value) X(sqlite3_config) X(sqlite3_errmsg)  \
  X(sqlite3_exec) X(sqlite3_finalize) X(sqlite3_last_insert_rowid) X(sqlite3_open) X(sqlite3_open_v2)         \
  X(sqlite3_prepare_v2) X(sqlite3_reset) X(sqlite3_step)

namespace {

#define ORVELTA_NAME(function) #function,
// The # turns each entry into its symbol's exact spelling: sqlite3_step becomes "sqlite3_step",
// with the comma that separates it from the next.
constexpr const char* kNames[] = {ORVELTA_SQLITE_FUNCTIONS(ORVELTA_NAME)};
#undef ORVELTA_NAME

// In the order of kNames, each with the type the header gives it.
struct Functions {
// For sqlite3_step this declares a member of that name of type int (*)(sqlite3_stmt*). The leading
// :: picks the header's function rather than the member being declared, and decltype only takes
// its type, so nothing is called here.
#define ORVELTA_POINTER(function) decltype(&::function) function;
  ORVELTA_SQLITE_FUNCTIONS(ORVELTA_POINTER)
#undef ORVELTA_POINTER
};

orvelta::LibraryFunctions<Functions> sqlite("libsqlite3.so.0", kNames);
// A reference, not a copy: the forwarders below see the pointers as they stand at each call,
// including those bound after start-up. It must follow `sqlite`, which it refers into.
const Functions& library = sqlite.functions;

}  // namespace

namespace orvelta {

bool loadSqlite(std::string& error) { return sqlite.bound(error); }

}  // namespace orvelta

extern "C" {

// These definitions carry the names and C linkage sqlite3.h declares, so the program's ordinary
// calls land here and go on through the bound pointers. None checks that binding succeeded, unlike
// the Brotli wrappers: a true result from loadSqlite() has to come first, as setUpSqlite()
// arranges.
int sqlite3_bind_double(sqlite3_stmt* s, int i, double v) { return library.sqlite3_bind_double(s, i, v); }
int sqlite3_bind_int(sqlite3_stmt* s, int i, int v) { return library.sqlite3_bind_int(s, i, v); }
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) { return library.sqlite3_bind_int64(s, i, v); }
int sqlite3_bind_null(sqlite3_stmt* s, int i) { return library.sqlite3_bind_null(s, i); }
// `release` may be SQLITE_STATIC or SQLITE_TRANSIENT, which are marker values and not functions,
// so it is handed on untouched and never called here.
int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* text, int bytes, void (*release)(void*)) {
  return library.sqlite3_bind_text(s, i, text, bytes, release);
}
int sqlite3_bind_value(sqlite3_stmt* s, int i, const sqlite3_value* v) { return library.sqlite3_bind_value(s, i, v); }
int sqlite3_clear_bindings(sqlite3_stmt* s) { return library.sqlite3_clear_bindings(s); }
int sqlite3_close(sqlite3* db) { return library.sqlite3_close(db); }
int sqlite3_column_bytes(sqlite3_stmt* s, int column) { return library.sqlite3_column_bytes(s, column); }
int sqlite3_column_count(sqlite3_stmt* s) { return library.sqlite3_column_count(s); }
double sqlite3_column_double(sqlite3_stmt* s, int column) { return library.sqlite3_column_double(s, column); }
int sqlite3_column_int(sqlite3_stmt* s, int column) { return library.sqlite3_column_int(s, column); }
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int column) { return library.sqlite3_column_int64(s, column); }
// The text belongs to the statement and lasts only until it is stepped, reset or finalized, or the
// column is converted; a caller that keeps it copies it.
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int column) {
  return library.sqlite3_column_text(s, column);
}
int sqlite3_column_type(sqlite3_stmt* s, int column) { return library.sqlite3_column_type(s, column); }
sqlite3_value* sqlite3_column_value(sqlite3_stmt* s, int column) { return library.sqlite3_column_value(s, column); }
// The program sets one option, which takes an int; any other is refused,
// as the library refuses one it does not know.
int sqlite3_config(int option, ...) {
  // Tested before the argument is read, because va_arg with a type other than the one passed is
  // undefined.
  if (option != SQLITE_CONFIG_MEMSTATUS) return SQLITE_ERROR;
  va_list arguments;
  va_start(arguments, option);
  // C++ can't pass a `...` list on to another variadic function, so the int is taken out and
  // passed again; setUpSqlite() sends 0.
  const int value = va_arg(arguments, int);
  va_end(arguments);
  return library.sqlite3_config(option, value);
}
const char* sqlite3_errmsg(sqlite3* db) { return library.sqlite3_errmsg(db); }
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** message) {
  return library.sqlite3_exec(db, sql, callback, argument, message);
}
int sqlite3_finalize(sqlite3_stmt* s) { return library.sqlite3_finalize(s); }
sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) { return library.sqlite3_last_insert_rowid(db); }
int sqlite3_open(const char* path, sqlite3** db) { return library.sqlite3_open(path, db); }
int sqlite3_open_v2(const char* path, sqlite3** db, int flags, const char* vfs) {
  return library.sqlite3_open_v2(path, db, flags, vfs);
}
// `tail`, when given, is set to point into the caller's own `sql`, so that buffer must outlive its
// use.
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
  return library.sqlite3_prepare_v2(db, sql, bytes, statement, tail);
}
int sqlite3_reset(sqlite3_stmt* s) { return library.sqlite3_reset(s); }
int sqlite3_step(sqlite3_stmt* s) { return library.sqlite3_step(s); }

}  // extern "C"
