#include "history/daily.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

#include "history/history_store.h"
#include "history/lookup_time.h"
#include "history/sqlite_handles.h"

namespace history {
namespace {

// Days and times reach past 64 bits only near their edges: worked out in 128.
__int128 StartOf(long long day) { return static_cast<__int128>(day) * kDayMs - kServiceOffsetMs; }

long long Clamped(__int128 ms) {
    if (ms < LLONG_MIN) return LLONG_MIN;
    if (ms > LLONG_MAX) return LLONG_MAX;
    return static_cast<long long>(ms);
}

// One number's day as its lookups come, in the order of their time.
struct DayInProgress {
    long long day = 0;
    long long lookups = 0, failures = 0;
    std::optional<long long> topDayVisits;
    // The newest lookup (time, row id) with values, and the newest with an
    // integer visitcount: rows of the same millisecond come in either order.
    std::optional<std::pair<long long, long long>> lastWithValues, lastWithViews;
    long long views = 0;  // the visitcount of lastWithViews
};

// The columns the day's scan reads: all in the index lookups_by_day, so that
// the table itself is read only for each day's last values.
constexpr const char* kDayColumns = "SELECT number, at, id, ok, visitcount, dayvisit FROM lookups";
enum { kNumberAt, kTimeAt, kIdAt, kOkAt, kViewsAt, kDayVisitsAt };

}  // namespace

long long ServiceDayOf(long long atMs) {
    const __int128 shifted = static_cast<__int128>(atMs) + kServiceOffsetMs;
    __int128 day = shifted / kDayMs;
    if (shifted % kDayMs < 0) --day;  // rounded down, before 1970 too
    return static_cast<long long>(day);
}

long long ServiceDayStart(long long day) { return Clamped(StartOf(day)); }

std::string ServiceDate(long long day) {
    const CivilDate date = CivilDateOf(day);
    if (date.year < 0 || date.year > 9999) return "";
    char text[48];  // room for any long long, though the year is checked above
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", date.year, date.month, date.day);
    return text;
}

bool HistoryStore::EachDay(const std::vector<std::string>& numbers, long long fromMs, long long toMs,
                           const std::function<bool(const Day&)>& each) {
    if (!Open(false)) return false;
    if (toMs <= fromMs) return true;
    // Whole days: those the range touches. The day before the first is read
    // too, for the first day's gain.
    const long long firstDay = ServiceDayOf(fromMs), lastDay = ServiceDayOf(toMs - 1);
    const long long readFrom = fromMs == LLONG_MIN ? LLONG_MIN : Clamped(StartOf(firstDay - 1));
    const long long readTo = toMs == LLONG_MAX ? LLONG_MAX : Clamped(StartOf(lastDay + 1) - 1);

    const auto prepare = [&](const std::string& sql, Stmt& s) {
        sqlite3_stmt* raw = nullptr;
        const int code = sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr);
        s.reset(raw);
        return code == SQLITE_OK || FailWith(code);
    };
    std::string values = "SELECT ";
    for (std::size_t i = 0; i < std::size(kValueColumns); ++i) values += std::string(i ? ", " : "") + kValueColumns[i];
    Stmt scan, lastValues;
    if (!prepare(values + " FROM lookups WHERE id = ?", lastValues)) return false;
    // Every number: "+at" keeps SQLite from the index on time alone, which
    // would leave a million rows to sort by number.
    if (!prepare(std::string(kDayColumns) + (numbers.empty() ? " WHERE +at BETWEEN ?2 AND ?3 ORDER BY number, at"
                                                             : " WHERE number = ?1 AND at BETWEEN ?2 AND ?3 ORDER BY at"),
                 scan))
        return false;
    sqlite3_bind_int64(scan.get(), 2, readFrom);
    sqlite3_bind_int64(scan.get(), 3, readTo);

    // The day before the one in progress, of the same number: its index and
    // its last visitcount, when it had one.
    std::optional<std::pair<long long, std::optional<long long>>> previous;
    std::optional<DayInProgress> current;
    std::string number;
    bool going = true;
    const auto finish = [&]() -> bool {
        if (!current) return true;
        const DayInProgress& c = *current;
        std::optional<long long> lastViews;
        if (c.lastWithViews) lastViews = c.views;
        const bool shown = c.day >= firstDay && c.day <= lastDay;
        if (shown) {
            Day day;
            day.number = number;
            day.date = ServiceDate(c.day);
            day.startMs = ServiceDayStart(c.day);
            day.lookups = c.lookups;
            day.failures = c.failures;
            day.topDayVisits = c.topDayVisits;
            long long gained = 0;
            if (previous && previous->first == c.day - 1 && previous->second && lastViews &&
                !__builtin_sub_overflow(*lastViews, *previous->second, &gained))
                day.viewsGained = gained;
            if (c.lastWithValues) {
                sqlite3_reset(lastValues.get());
                sqlite3_bind_int64(lastValues.get(), 1, c.lastWithValues->second);
                const int code = sqlite3_step(lastValues.get());
                if (code != SQLITE_ROW) return FailWith(code == SQLITE_DONE ? SQLITE_CORRUPT : code);
                for (int i = 0; i < static_cast<int>(std::size(kValueColumns)); ++i)
                    day.last.push_back(ColumnText(lastValues.get(), i));
            }
            going = each(day);
        }
        previous.emplace(c.day, lastViews);
        current.reset();
        return true;
    };
    // Rows of one number, or of all, in the order of number and time.
    const auto run = [&]() -> bool {
        int code = SQLITE_OK;
        while (going && (code = sqlite3_step(scan.get())) == SQLITE_ROW) {
            sqlite3_stmt* s = scan.get();
            const long long at = sqlite3_column_int64(s, kTimeAt);
            const long long day = ServiceDayOf(at);
            if (numbers.empty()) {
                const std::string rowNumber = ColumnText(s, kNumberAt);
                if (rowNumber != number || !current) {
                    if (!finish()) return false;
                    if (rowNumber != number) previous.reset();
                    number = rowNumber;
                }
            }
            if (current && current->day != day && !finish()) return false;
            if (!going) break;
            if (!current) {
                current.emplace();
                current->day = day;
            }
            DayInProgress& c = *current;
            ++c.lookups;
            if (sqlite3_column_int(s, kOkAt) == 0) {
                ++c.failures;
                continue;
            }
            const std::pair<long long, long long> when(at, sqlite3_column_int64(s, kIdAt));
            if (!c.lastWithValues || when > *c.lastWithValues) c.lastWithValues = when;
            if (const std::optional<long long> views = IntegerIn(ColumnText(s, kViewsAt));
                views && (!c.lastWithViews || when > *c.lastWithViews)) {
                c.lastWithViews = when;
                c.views = *views;
            }
            if (const std::optional<long long> visits = IntegerIn(ColumnText(s, kDayVisitsAt));
                visits && (!c.topDayVisits || *visits > *c.topDayVisits))
                c.topDayVisits = visits;
        }
        if (going && code != SQLITE_ROW && code != SQLITE_DONE) return FailWith(code);
        return going ? finish() : true;
    };
    if (numbers.empty()) return run();
    std::set<std::string> done;  // a number given twice is shown once
    for (const std::string& n : numbers) {
        if (!going) break;
        if (!done.insert(n).second) continue;
        number = n;
        previous.reset();
        sqlite3_reset(scan.get());
        sqlite3_bind_text(scan.get(), 1, n.data(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
        if (!run()) return false;
    }
    return true;
}

std::optional<std::vector<Day>> HistoryStore::Days(const std::vector<std::string>& numbers, long long fromMs, long long toMs) {
    std::vector<Day> days;
    if (!EachDay(numbers, fromMs, toMs, [&](const Day& day) {
            days.push_back(day);
            return true;
        }))
        return std::nullopt;
    return days;
}

}  // namespace history
