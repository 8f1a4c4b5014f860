#include "history/schema.h"

#include <vector>

#include "history/sqlite_handles.h"

namespace history {

// Steps from version i to i + 1, each run in one transaction; the count is
// the version this program writes. A file without our id is recognised by
// the SQL of these steps as SQLite keeps it: a step is never changed, only
// added.
extern const Step kMigrations[] = {
    // A new file is marked ours together with its first tables (the value
    // columns are kValueColumns, written out as the first version wrote them).
    {"CREATE TABLE lookups("
     " id INTEGER PRIMARY KEY,"
     " number TEXT NOT NULL,"
     " at INTEGER NOT NULL,"
     " source TEXT NOT NULL,"
     " ok INTEGER NOT NULL,"
     " address TEXT, visitcount TEXT, dayvisit TEXT, sun TEXT, love TEXT, rain TEXT, level TEXT,"
     " error TEXT, reason TEXT);"
     "CREATE INDEX lookups_by_number ON lookups(number, at);",
     true},
    // The numbers a recording run looks up.
    {"CREATE TABLE watched(number TEXT PRIMARY KEY, since INTEGER NOT NULL);", false},
    // Files made before the id was set, once their tables showed them ours.
    {"", true},
    // A million lookups read fast: a number's days from the index alone
    // (time, failed or not, and the two values a day adds up), and every
    // lookup in the order of time without sorting them.
    {"CREATE INDEX lookups_by_day ON lookups(number, at, ok, visitcount, dayvisit);"
     "CREATE INDEX lookups_by_time ON lookups(at);",
     false},
    // The code of a failed lookup's reason (web/failure.h). Rows kept before
    // it have none: a reader works it out of the reason where it can.
    {"ALTER TABLE lookups ADD COLUMN code TEXT;", false},
    // Whether a change of a watched number's values is told on the desktop;
    // a number watched before is, as one watched from now on is by default.
    {"ALTER TABLE watched ADD COLUMN notify INTEGER NOT NULL DEFAULT 1;", false},
    // The lines a person may draw for a watched number: told when its views
    // have gained views_line since views_from (its views when that was last
    // told), or when today's visits pass visits_line. NULL: no line.
    {"ALTER TABLE watched ADD COLUMN views_line INTEGER;"
     "ALTER TABLE watched ADD COLUMN views_from INTEGER;"
     "ALTER TABLE watched ADD COLUMN visits_line INTEGER;",
     false},
};
extern const int kVersion = static_cast<int>(std::size(kMigrations));

namespace {

Source SourceOf(const std::string& name) {
    if (name == "query") return Source::Query;
    if (name == "record") return Source::Record;
    return Source::Window;
}

// sqlite_master's rows, each: type, name, tbl_name and the SQL quoted (NULL
// for an index SQLite makes itself).
using Schema = std::vector<std::vector<std::string>>;

int ReadSchema(sqlite3* db, Schema& schema) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, quote(sql) FROM sqlite_master ORDER BY type, name", -1,
                                  &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK)
        while ((code = sqlite3_step(s.get())) == SQLITE_ROW)
            schema.push_back({ColumnText(s.get(), 0), ColumnText(s.get(), 1), ColumnText(s.get(), 2), ColumnText(s.get(), 3)});
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// The tables our steps make up to version, as SQLite keeps them: made again
// in a database in memory.
int SchemaOf(int version, Schema& schema) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db db(raw);
    for (int v = 0; code == SQLITE_OK && v < version; ++v) code = sqlite3_exec(db.get(), kMigrations[v].sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? ReadSchema(db.get(), schema) : code;
}

}  // namespace

int Classify(sqlite3* db, Kind& kind, int& version) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db,
                                  "SELECT (SELECT user_version FROM pragma_user_version),"
                                  " (SELECT application_id FROM pragma_application_id)",
                                  -1, &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK) code = sqlite3_step(s.get());
    if (code != SQLITE_ROW) return code;
    version = sqlite3_column_int(s.get(), 0);
    const int id = sqlite3_column_int(s.get(), 1);
    Schema schema;
    if ((code = ReadSchema(db, schema)) != SQLITE_OK) return code;
    if (version == 0) {
        kind = schema.empty() && (id == 0 || id == kApplicationId) ? Kind::New : Kind::Foreign;
    } else if (id == kApplicationId) {
        kind = Kind::Ours;
    } else if (id != 0 || version < 0 || version > kLastVersionWithoutId) {
        kind = Kind::Foreign;
    } else {
        Schema ours;
        if ((code = SchemaOf(version, ours)) != SQLITE_OK) return code;
        kind = schema == ours ? Kind::Ours : Kind::Foreign;
    }
    return SQLITE_OK;
}

std::string LookupColumns(bool codeColumn, const std::string& of) {
    std::string names = of + "source, " + of + "ok";
    for (const char* value : kValueColumns) names += ", " + of + value;
    return names + ", " + of + "error, " + of + "reason, " + (codeColumn ? of + "code" : std::string("NULL"));
}

Lookup LookupAt(sqlite3_stmt* s) {
    Lookup l;
    l.number = ColumnText(s, 0);
    l.atMs = sqlite3_column_int64(s, 1);
    l.source = SourceOf(ColumnText(s, kSourceAt));
    l.ok = sqlite3_column_int(s, kOkAt) != 0;
    if (l.ok)
        for (int i = 0; i < kValueColumnCount; ++i) l.values.push_back(ColumnText(s, kValuesAt + i));
    l.error = ColumnText(s, kErrorAt);
    l.reason = ColumnText(s, kReasonAt);
    l.code = ColumnText(s, kCodeAt);
    return l;
}

}  // namespace history
