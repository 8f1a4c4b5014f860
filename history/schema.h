#pragma once
// What a history file holds and how it came to: the steps from each version
// to the next, what tells a file of ours from another program's, and the
// columns of a lookup as every query reads them. The history's own files
// share it.

#include <sqlite3.h>

#include <iterator>
#include <string>

#include "core/translation.h"
#include "history/history_store.h"

namespace history {

struct Step {
    const char* sql;
    bool marksOurs;  // its transaction also sets kApplicationId
};
// Steps from version i to i + 1 (schema.cpp).
extern const Step kMigrations[];
extern const int kVersion;
// The versions written without kApplicationId: a file of one is ours when
// its tables are exactly those its steps made.
inline constexpr int kLastVersionWithoutId = 2;
// The oldest version whose tables this program reads as they are (in a file
// it may not bring up to date).
inline constexpr int kReadableFrom = 2;

enum class Kind {
    New,      // no tables, version 0: ours from its first step on
    Ours,     // our id, or (before the id) exactly the tables of its version
    Foreign,  // a database of another program: never touched
};
// What the database is, by its id, version and tables, and which version.
// They are read in one snapshot: the caller's transaction, or a file opened
// immutable. SQLite's result code.
int Classify(sqlite3* db, Kind& kind, int& version);
inline constexpr const char* kForeign = N_("the file is a database of another program");

// A lookup's columns as every query reads them and the insert writes them:
// number, at, then LookupColumns(): source, ok, the values, error, reason, code.
inline constexpr int kValueColumnCount = static_cast<int>(std::size(kValueColumns));
inline constexpr int kSourceAt = 2, kOkAt = 3, kValuesAt = 4, kErrorAt = kValuesAt + kValueColumnCount,
                     kReasonAt = kErrorAt + 1;
inline constexpr int kCodeAt = kReasonAt + 1;
inline constexpr int kColumnsRead = kCodeAt + 1;

// "source, ok, address, visitcount, ..., error, reason, code"; a file of a
// version before the code column (read, not brought up to date) gives NULL
// in its place.
// `of`: the table's name and a dot, where a query joins tables.
std::string LookupColumns(bool codeColumn = true, const std::string& of = "");
// The lookup of a row that starts with number, time and LookupColumns().
Lookup LookupAt(sqlite3_stmt* s);

}  // namespace history
