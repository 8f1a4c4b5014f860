/*
 * Reads and changes what the history keeps. Lookups are written in transactions through Write,
 * watched numbers and their lines are changed through Change and SetEach, and reads go through
 * EachRow, EachBoundRow and Select, with LookupAt turning each row into a Lookup. Reads that name
 * lookup columns call Open(false) first, so that m_codeColumn says whether the file has the code
 * column before the SQL is built. Most reads give std::nullopt or false when a statement fails, so
 * that an empty answer and a failure stay apart; Span, Latest and LatestWithValues also give
 * std::nullopt when no row matches.
 */
#include "history/history_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>

#include "history/schema.h"
#include "history/sqlite_handles.h"

// What the history holds, asked and changed: the lookups kept, the numbers
// watched, and what is forgotten. Every statement goes through the store's
// connection (EachRow, Write, Change), which history_store.cpp keeps sound.

namespace history {

// The text stored in the source column of a lookup; a value outside the three named ones is stored
// as "window".
const char* SourceName(Source source) {
    switch (source) {
        case Source::Window: return "window";
        case Source::Query: return "query";
        case Source::Record: return "record";
    }
    return "window";
}

// The whole text as a base-10 integer, or nothing: "42" and "-5" give numbers, while "", "12a", "
// 7", "+7" and values past the range of long long all give std::nullopt.
std::optional<long long> IntegerIn(std::string_view value) {
    long long n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return n;
}

std::size_t HistoryStore::Record(const std::vector<Lookup>& lookups) {
    if (Insert(lookups, 0, lookups.size())) return lookups.size();
    // Extended result codes keep the primary code in their low byte, so any kind of SQLITE_FULL
    // reaches the retry below; every other failure keeps nothing.
    if ((m_lastFailure & 0xFF) != SQLITE_FULL) return 0;
    // A disk that cannot take them all: as many pieces as fit, so that a full
    // disk loses the lookups after the last piece it took, not all of them.
    std::size_t kept = 0;
    while (kept < lookups.size()) {
        // Each piece is its own transaction, so the pieces taken before a failing one stay
        // written: if the third piece fails, the first two pieces' lookups are kept and counted.
        const std::size_t end = std::min(lookups.size(), kept + kLookupsPerTransaction);
        if (!Insert(lookups, kept, end)) break;
        kept = end;
    }
    return kept;
}

bool HistoryStore::Insert(const std::vector<Lookup>& lookups, std::size_t from, std::size_t to) {
    return Write([&] {
        std::string sql = "INSERT INTO lookups(number, at, " + LookupColumns() + ") VALUES(?";
        // One placeholder for each column read, number and at included, in the order LookupColumns
        // names them.
        for (int i = 1; i < kColumnsRead; ++i) sql += ",?";
        sql += ")";
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr);
        Stmt insert(raw);
        // Bound as blobs of text: a NUL or bytes that are not UTF-8 go in and
        // come out as they are. Not copied: the lookups outlive the statement.
        // Parameters count from 1, columns from 0.
        const auto bind = [&](int column, const std::string& text) {
            sqlite3_bind_text(insert.get(), column + 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        };
        for (std::size_t n = from; n < to; ++n) {
            // The first failure, whether in prepare or in a step, ends the loop, and its code
            // makes Write fail; an empty range returns the prepare's code.
            if (code != SQLITE_OK && code != SQLITE_DONE) break;
            const Lookup& l = lookups[n];
            sqlite3_reset(insert.get());
            // Bindings are cleared for each lookup, so every column not bound below goes in as
            // NULL: a failed lookup's values and a successful lookup's error, reason and code.
            sqlite3_clear_bindings(insert.get());
            bind(0, l.number);
            sqlite3_bind_int64(insert.get(), 2, l.atMs);
            sqlite3_bind_text(insert.get(), kSourceAt + 1, SourceName(l.source), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert.get(), kOkAt + 1, l.ok ? 1 : 0);
            for (int i = 0; i < kValueColumnCount; ++i)
                if (l.ok && static_cast<std::size_t>(i) < l.values.size()) bind(kValuesAt + i, l.values[i]);
            if (!l.ok) {
                bind(kErrorAt, l.error);
                bind(kReasonAt, l.reason);
                bind(kCodeAt, l.code);
            }
            code = sqlite3_step(insert.get());
        }
        return code;
    });
}

bool HistoryStore::Watch(const std::vector<std::string>& numbers, bool watched) {
    return watched ? Change(numbers, {"INSERT OR IGNORE INTO watched(number, since) VALUES(?, ?)"})
                   : Change(numbers, {"DELETE FROM watched WHERE number = ?"});
}

bool HistoryStore::Forget(const std::vector<std::string>& numbers) {
    // Both deletes go through one Change call, so a forgotten number loses its lookups and its
    // place on the watch list together.
    return Change(numbers, {"DELETE FROM lookups WHERE number = ?", "DELETE FROM watched WHERE number = ?"});
}

// No numbers and no parameters: each statement deletes every row of its table once.
bool HistoryStore::ForgetEverything() { return Change({}, {"DELETE FROM lookups", "DELETE FROM watched"}); }

bool HistoryStore::SetNotify(const std::vector<std::string>& numbers, bool notify) {
    return Change(numbers, {notify ? "UPDATE watched SET notify = 1 WHERE number = ?"
                                   : "UPDATE watched SET notify = 0 WHERE number = ?"});
}

namespace {

std::optional<long long> ColumnInteger(sqlite3_stmt* s, int column) {
    // A NULL column, such as a line never set, gives std::nullopt rather than 0.
    if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(s, column);
}

}  // namespace

bool HistoryStore::SetViewsLine(const std::vector<std::string>& numbers, long long line) {
    std::vector<std::optional<long long>> from;
    // For each number, the second value of its newest successful lookup, if that value is a whole
    // integer, becomes the count the new views line starts from; `from` lines up with `numbers` by
    // index for the binder below.
    for (const std::string& number : numbers) {
        const std::optional<Lookup> newest = LatestWithValues(number);
        from.push_back(newest && newest->values.size() > 1 ? IntegerIn(newest->values[1]) : std::nullopt);
    }
    return SetEach(numbers, "UPDATE watched SET views_line = ?2, views_from = ?3 WHERE number = ?1",
                   [&](sqlite3_stmt* s, std::size_t i) {
                       // When line is zero or less, nothing is bound to ?2 or ?3.
                       if (line > 0) sqlite3_bind_int64(s, 2, line);
                       if (line > 0 && from[i]) sqlite3_bind_int64(s, 3, *from[i]);
                   });
}

bool HistoryStore::SetVisitsLine(const std::vector<std::string>& numbers, long long line) {
    return SetEach(numbers, "UPDATE watched SET visits_line = ?2 WHERE number = ?1", [&](sqlite3_stmt* s, std::size_t) {
        if (line > 0) sqlite3_bind_int64(s, 2, line);
    });
}

bool HistoryStore::SetViewsFrom(const std::string& number, long long views) {
    return SetEach({number}, "UPDATE watched SET views_from = ?2 WHERE number = ?1",
                   [&](sqlite3_stmt* s, std::size_t) { sqlite3_bind_int64(s, 2, views); });
}

std::optional<std::vector<WatchedNumber>> HistoryStore::WatchList() {
    std::vector<WatchedNumber> numbers;
    // The aggregate takes the columns in the order the query selects them: number, notify,
    // views_line, views_from, visits_line.
    if (!EachRow("SELECT number, notify, views_line, views_from, visits_line FROM watched ORDER BY number", {},
                 [&](sqlite3_stmt* s) {
                     numbers.push_back({ColumnText(s, 0), sqlite3_column_int(s, 1) != 0, ColumnInteger(s, 2),
                                        ColumnInteger(s, 3), ColumnInteger(s, 4)});
                     return true;
                 }))
        return std::nullopt;
    return numbers;
}

std::optional<std::vector<std::string>> HistoryStore::Watched() {
    std::vector<std::string> numbers;
    if (!EachRow("SELECT number FROM watched ORDER BY number", {}, [&](sqlite3_stmt* s) {
            numbers.push_back(ColumnText(s, 0));
            return true;
        }))
        return std::nullopt;
    return numbers;
}

std::optional<std::vector<NumberSummary>> HistoryStore::Summaries() {
    // Each number's count from the index on (number, at) alone, and its
    // newest lookup through the same index: a row read a number, not every
    // row, however many lookups are kept.
    std::vector<NumberSummary> numbers;
    if (!Open(false)) return std::nullopt;  // which columns the file has, before the query names them
    // Open ran just above, so m_codeColumn is current here.
    const std::string columns = "l.number, l.at, " + LookupColumns(m_codeColumn, "l.");
    // A number only watched has a row of its own: no lookup, none counted.
    std::string none = "number, 0, NULL, 0";
    // The union's two halves need the same number of columns: the four written out above, then one
    // NULL for each column from kValuesAt up to kColumnsRead.
    for (int i = kValuesAt; i < kColumnsRead; ++i) none += ", NULL";
    const bool read = EachRow(
        "SELECT " + columns + ", counted.n, counted.number IN (SELECT number FROM watched)"
        " FROM (SELECT number, count(*) AS n FROM lookups GROUP BY number) AS counted"
        " JOIN lookups AS l ON l.id = (SELECT id FROM lookups WHERE number = counted.number ORDER BY at DESC, id DESC LIMIT 1)"
        " UNION ALL SELECT " + none + ", 0, 1 FROM watched"
        " WHERE number NOT IN (SELECT number FROM lookups) ORDER BY 1",
        {}, [&](sqlite3_stmt* s) {
            NumberSummary n;
            n.last = LookupAt(s);
            n.number = n.last.number;
            n.lastAtMs = n.last.atMs;
            // The count and the watched flag come after the lookup's kColumnsRead columns; a
            // number that is only watched reads here as no lookups, watched, with lastAtMs 0.
            n.lookups = sqlite3_column_int64(s, kColumnsRead);
            n.watched = sqlite3_column_int(s, kColumnsRead + 1) != 0;
            numbers.push_back(std::move(n));
            return true;
        });
    if (!read) return std::nullopt;
    return numbers;
}

std::optional<std::pair<long long, long long>> HistoryStore::Span(const std::string& number, long long fromMs,
                                                                  long long toMs) {
    // Two searches of the index, one for each end: min() and max() in one
    // query would read every lookup between them.
    std::optional<std::pair<long long, long long>> span;
    const auto bind = [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 1, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, fromMs);
        sqlite3_bind_int64(s, 3, toMs);
    };
    // BETWEEN takes both ends: with lookups at 100, 200 and 300 and a range of 150 to 300, the
    // span is (200, 300).
    const bool read = EachBoundRow(
        "SELECT (SELECT min(at) FROM lookups WHERE number = ?1 AND at BETWEEN ?2 AND ?3),"
        " (SELECT max(at) FROM lookups WHERE number = ?1 AND at BETWEEN ?2 AND ?3)",
        bind, [&](sqlite3_stmt* s) {
            // With no lookup in the range both values are NULL and span stays empty, so no lookup
            // and a failed read both give std::nullopt.
            if (sqlite3_column_type(s, 0) == SQLITE_INTEGER)
                span.emplace(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
            return true;
        });
    return read ? span : std::nullopt;
}

bool HistoryStore::EachValue(const std::string& number, std::size_t valueIndex, long long fromMs, long long toMs,
                             const std::function<bool(long long, bool, std::string_view)>& each) {
    // A value index past the value columns reads nothing and reports success.
    if (valueIndex >= std::size(kValueColumns)) return true;
    // By time alone, not time and row: the rows of the index on (number, at,
    // ok, visitcount, dayvisit) come in that order as they are, those of one
    // millisecond in any, and nothing is sorted.
    const std::string sql = std::string("SELECT at, ok, ") + kValueColumns[valueIndex] +
                            " FROM lookups WHERE number = ?1 AND at BETWEEN ?2 AND ?3 ORDER BY at";
    return EachBoundRow(
        sql,
        [&](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, fromMs);
            sqlite3_bind_int64(s, 3, toMs);
        },
        [&](sqlite3_stmt* s) {
            const bool ok = sqlite3_column_int(s, 1) != 0;
            // A failed lookup, or a NULL value, reaches each as an empty view; the view points
            // into SQLite's row, so each copies anything it keeps past its call.
            const unsigned char* text = ok ? sqlite3_column_text(s, 2) : nullptr;
            const std::string_view value = text ? std::string_view(reinterpret_cast<const char*>(text),
                                                                   static_cast<std::size_t>(sqlite3_column_bytes(s, 2)))
                                                : std::string_view();
            return each(sqlite3_column_int64(s, 0), ok, value);
        });
}

bool HistoryStore::EachLookup(const std::vector<std::string>& numbers, const std::function<bool(const Lookup&)>& each) {
    // No numbers means every lookup, oldest first.
    return Select(numbers, false, each);
}

std::optional<std::vector<Lookup>> HistoryStore::Read(const std::vector<std::string>& numbers) {
    std::vector<Lookup> rows;
    if (!EachLookup(numbers, [&](const Lookup& l) {
            rows.push_back(l);
            return true;
        }))
        return std::nullopt;
    return rows;
}

std::optional<Lookup> HistoryStore::LatestWithValues(const std::string& number) {
    std::optional<Lookup> latest;
    // Select with latestWithValues yields at most one row; a failed read leaves latest empty, the
    // same as when the number has no successful lookup.
    Select({number}, true, [&](const Lookup& l) {
        latest = l;
        return false;
    });
    return latest;
}

std::optional<Lookup> HistoryStore::Latest(const std::string& number) {
    if (!Open(false)) return std::nullopt;
    const std::string sql = "SELECT number, at, " + LookupColumns(m_codeColumn) +
                            " FROM lookups WHERE number = ? ORDER BY at DESC, id DESC LIMIT 1";
    std::optional<Lookup> latest;
    if (!EachRow(sql, {number}, [&](sqlite3_stmt* s) {
            latest = LookupAt(s);
            return true;
        }))
        return std::nullopt;
    return latest;
}

bool HistoryStore::Select(const std::vector<std::string>& numbers, bool latestWithValues,
                          const std::function<bool(const Lookup&)>& each) {
    if (!Open(false)) return false;
    std::string sql = "SELECT number, at, " + LookupColumns(m_codeColumn) + " FROM lookups";
    if (!numbers.empty()) {
        sql += " WHERE number IN (";
        // One placeholder for each number, bound from `numbers` by EachRow: {"a", "b"} gives "IN
        // (?,?)".
        for (std::size_t i = 0; i < numbers.size(); ++i) sql += i ? ",?" : "?";
        sql += ")";
    }
    // The index on (number, at) answers the latest one without reading the rest.
    if (latestWithValues) sql += std::string(numbers.empty() ? " WHERE" : " AND") + " ok = 1 ORDER BY at DESC, id DESC LIMIT 1";
    else sql += " ORDER BY at, id";
    return EachRow(sql, numbers, [&](sqlite3_stmt* s) { return each(LookupAt(s)); });
}

}  // namespace history
