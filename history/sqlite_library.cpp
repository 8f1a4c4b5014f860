// SQLite, loaded when the history is first opened rather than at start: the
// window starts without mapping and relocating a library that only a lookup
// needs. Each function of SQLite the store calls is defined here and goes to
// the library's own, found once.

#include <sqlite3.h>

#include <cstdarg>

#include "platform/library/lazy_library.h"

namespace {

// One pointer per SQLite function that the wrappers below pass calls on to. Each type is the
// decltype of the declaration in sqlite3.h, so a wrapper and the pointer it calls share one
// signature.
struct Sqlite {
    decltype(&sqlite3_open_v2) openV2 = nullptr;
    decltype(&sqlite3_close_v2) closeV2 = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_free) free = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_errstr) errstr = nullptr;
    decltype(&sqlite3_prepare_v2) prepareV2 = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_clear_bindings) clearBindings = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_bind_int) bindInt = nullptr;
    decltype(&sqlite3_column_int) columnInt = nullptr;
    decltype(&sqlite3_column_int64) columnInt64 = nullptr;
    decltype(&sqlite3_column_text) columnText = nullptr;
    decltype(&sqlite3_column_type) columnType = nullptr;
    decltype(&sqlite3_column_bytes) columnBytes = nullptr;
    decltype(&sqlite3_busy_timeout) busyTimeout = nullptr;
    decltype(&sqlite3_db_readonly) dbReadonly = nullptr;
    decltype(&sqlite3_db_config) dbConfig = nullptr;
    decltype(&sqlite3_errcode) errcode = nullptr;
    decltype(&sqlite3_changes) changes = nullptr;
    decltype(&sqlite3_bind_value) bindValue = nullptr;
    decltype(&sqlite3_column_value) columnValue = nullptr;
    decltype(&sqlite3_backup_init) backupInit = nullptr;
    decltype(&sqlite3_backup_step) backupStep = nullptr;
    decltype(&sqlite3_backup_finish) backupFinish = nullptr;
    decltype(&sqlite3_db_mutex) dbMutex = nullptr;
    decltype(&sqlite3_mutex_enter) mutexEnter = nullptr;
    decltype(&sqlite3_mutex_leave) mutexLeave = nullptr;
};

// Written only through the references in Library()'s table. The wrappers read it only through
// Loaded(), which hands it out once the library reports itself loaded.
Sqlite g_sqlite;  // all null until the first call: nothing of it runs at start

platform::LazyLibrary& Library() {
    // A function-local static, built on the first call of Library() and built once even when
    // threads race, so nothing here runs at program start. Each entry pairs an exported name with
    // the g_sqlite field meant to receive it, and a field given no entry stays null.
    static platform::LazyLibrary library("libsqlite3.so.0", {
        {"sqlite3_open_v2", g_sqlite.openV2},
        {"sqlite3_close_v2", g_sqlite.closeV2},
        {"sqlite3_exec", g_sqlite.exec},
        {"sqlite3_free", g_sqlite.free},
        {"sqlite3_errmsg", g_sqlite.errmsg},
        {"sqlite3_errstr", g_sqlite.errstr},
        {"sqlite3_prepare_v2", g_sqlite.prepareV2},
        {"sqlite3_step", g_sqlite.step},
        {"sqlite3_finalize", g_sqlite.finalize},
        {"sqlite3_reset", g_sqlite.reset},
        {"sqlite3_clear_bindings", g_sqlite.clearBindings},
        {"sqlite3_bind_text", g_sqlite.bindText},
        {"sqlite3_bind_int64", g_sqlite.bindInt64},
        {"sqlite3_bind_int", g_sqlite.bindInt},
        {"sqlite3_column_int", g_sqlite.columnInt},
        {"sqlite3_column_int64", g_sqlite.columnInt64},
        {"sqlite3_column_text", g_sqlite.columnText},
        {"sqlite3_column_type", g_sqlite.columnType},
        {"sqlite3_column_bytes", g_sqlite.columnBytes},
        {"sqlite3_busy_timeout", g_sqlite.busyTimeout},
        {"sqlite3_db_readonly", g_sqlite.dbReadonly},
        {"sqlite3_db_config", g_sqlite.dbConfig},
        {"sqlite3_errcode", g_sqlite.errcode},
        {"sqlite3_changes", g_sqlite.changes},
        {"sqlite3_bind_value", g_sqlite.bindValue},
        {"sqlite3_column_value", g_sqlite.columnValue},
        {"sqlite3_backup_init", g_sqlite.backupInit},
        {"sqlite3_backup_step", g_sqlite.backupStep},
        {"sqlite3_backup_finish", g_sqlite.backupFinish},
        {"sqlite3_db_mutex", g_sqlite.dbMutex},
        {"sqlite3_mutex_enter", g_sqlite.mutexEnter},
        {"sqlite3_mutex_leave", g_sqlite.mutexLeave},
    });
    return library;
}

// The library's functions; null when it or one of them is missing.
const Sqlite* Loaded() { return Library().Loaded() ? &g_sqlite : nullptr; }

}  // namespace

// Without the library every call fails as SQLite's own calls fail: no
// database, an error code, nothing done.
extern "C" {

// Defined under SQLite's own names with C linkage, so every call the store makes lands here. *db
// is cleared first, so a Db built from it owns nothing when the library is missing, and the code
// is then SQLITE_CANTOPEN.
int sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs) {
    if (db) *db = nullptr;
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->openV2(name, db, flags, vfs) : SQLITE_CANTOPEN;
}
// Without the library open leaves *db null, so there is no handle to close and the answer is
// SQLITE_OK.
int sqlite3_close_v2(sqlite3* db) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->closeV2(db) : SQLITE_OK;
}
// *error is cleared first, so a caller that passes it to sqlite3_free afterwards frees null.
// Without the library no SQL runs and the callback is never called.
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* data, char** error) {
    if (error) *error = nullptr;
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->exec(db, sql, callback, data, error) : SQLITE_ERROR;
}
// Without the library SQLite allocated nothing, so there is nothing to free.
void sqlite3_free(void* p) {
    if (const Sqlite* sqlite = Loaded()) sqlite->free(p);
}
// Without the library: the system's words for why it is missing.
const char* sqlite3_errmsg(sqlite3* db) {
    // A caller that shows this after a failed open thus tells the person why the library could not
    // be used.
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->errmsg(db) : Library().Why().c_str();
}
const char* sqlite3_errstr(int code) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->errstr(code) : Library().Why().c_str();
}
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail) {
    // *stmt is cleared first, so a Stmt built from it right after a failed prepare, as in
    // ReadSchema and Classify, owns nothing.
    if (stmt) *stmt = nullptr;
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->prepareV2(db, sql, bytes, stmt, tail) : SQLITE_ERROR;
}
int sqlite3_step(sqlite3_stmt* s) {
    const Sqlite* sqlite = Loaded();
    // SQLITE_ERROR is neither SQLITE_ROW nor SQLITE_DONE, so a loop stepping rows stops at once
    // and reports a failure.
    return sqlite ? sqlite->step(s) : SQLITE_ERROR;
}
int sqlite3_finalize(sqlite3_stmt* s) {
    const Sqlite* sqlite = Loaded();
    // Prepare handed out no statement without the library, so there is nothing to finalize.
    return sqlite ? sqlite->finalize(s) : SQLITE_OK;
}
int sqlite3_reset(sqlite3_stmt* s) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->reset(s) : SQLITE_ERROR;
}
int sqlite3_clear_bindings(sqlite3_stmt* s) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->clearBindings(s) : SQLITE_ERROR;
}
int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* text, int n, void (*destructor)(void*)) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->bindText(s, i, text, n, destructor) : SQLITE_ERROR;
}
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 value) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->bindInt64(s, i, value) : SQLITE_ERROR;
}
int sqlite3_bind_int(sqlite3_stmt* s, int i, int value) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->bindInt(s, i, value) : SQLITE_ERROR;
}
int sqlite3_column_int(sqlite3_stmt* s, int i) {
    const Sqlite* sqlite = Loaded();
    // The column readers answer as for a NULL column: 0 here and in column_int64, null text, 0
    // bytes and SQLITE_NULL, so ColumnText yields "".
    return sqlite ? sqlite->columnInt(s, i) : 0;
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int i) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->columnInt64(s, i) : 0;
}
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int i) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->columnText(s, i) : nullptr;
}
int sqlite3_column_type(sqlite3_stmt* s, int i) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->columnType(s, i) : SQLITE_NULL;
}
int sqlite3_column_bytes(sqlite3_stmt* s, int i) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->columnBytes(s, i) : 0;
}
int sqlite3_busy_timeout(sqlite3* db, int ms) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->busyTimeout(db, ms) : SQLITE_ERROR;
}
int sqlite3_db_readonly(sqlite3* db, const char* name) {
    const Sqlite* sqlite = Loaded();
    // -1 is SQLite's answer for a name that is not a database of the connection.
    return sqlite ? sqlite->dbReadonly(db, name) : -1;
}
int sqlite3_errcode(sqlite3* db) {
    const Sqlite* sqlite = Loaded();
    // This is the same code open_v2 returns without the library.
    return sqlite ? sqlite->errcode(db) : SQLITE_CANTOPEN;
}
int sqlite3_changes(sqlite3* db) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->changes(db) : 0;
}
int sqlite3_bind_value(sqlite3_stmt* s, int i, const sqlite3_value* value) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->bindValue(s, i, value) : SQLITE_ERROR;
}
sqlite3_value* sqlite3_column_value(sqlite3_stmt* s, int i) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->columnValue(s, i) : nullptr;
}
sqlite3_backup* sqlite3_backup_init(sqlite3* to, const char* toName, sqlite3* from, const char* fromName) {
    const Sqlite* sqlite = Loaded();
    // Null is how backup_init reports failure. Finish then returns SQLITE_OK, since no backup was
    // started.
    return sqlite ? sqlite->backupInit(to, toName, from, fromName) : nullptr;
}
int sqlite3_backup_step(sqlite3_backup* backup, int pages) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->backupStep(backup, pages) : SQLITE_ERROR;
}
int sqlite3_backup_finish(sqlite3_backup* backup) {
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->backupFinish(backup) : SQLITE_OK;
}
sqlite3_mutex* sqlite3_db_mutex(sqlite3* db) {
    const Sqlite* sqlite = Loaded();
    // With a null mutex, the enter and leave wrappers below do nothing without the library.
    return sqlite ? sqlite->dbMutex(db) : nullptr;
}
void sqlite3_mutex_enter(sqlite3_mutex* mutex) {
    if (const Sqlite* sqlite = Loaded()) sqlite->mutexEnter(mutex);
}
void sqlite3_mutex_leave(sqlite3_mutex* mutex) {
    if (const Sqlite* sqlite = Loaded()) sqlite->mutexLeave(mutex);
}

// Only the options that take an int and an int* (SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE
// and its kind) are passed on: a variadic call cannot be forwarded as it came.
int sqlite3_db_config(sqlite3* db, int op, ...) {
    va_list arguments;
    va_start(arguments, op);
    // Both arguments are taken whatever op is, before the library is looked for. For example, (db,
    // SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) gives value 1 and previous null, which go to
    // the library's function as two plain arguments in the same order.
    const int value = va_arg(arguments, int);
    int* previous = va_arg(arguments, int*);
    va_end(arguments);
    const Sqlite* sqlite = Loaded();
    return sqlite ? sqlite->dbConfig(db, op, value, previous) : SQLITE_ERROR;
}

}  // extern "C"
