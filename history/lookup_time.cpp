/*
 * Turns a lookup's milliseconds since 1970 into calendar fields and text. Local times go through
 * localtime_r and strftime. The ISO 8601 UTC form is built from a day count by CivilDateOf, with
 * no C library calendar involved. Negative times are floored, so a time before 1970 falls in the
 * earlier second or day rather than being rounded toward zero.
 */
#include "history/lookup_time.h"

#include <cstdio>

namespace history {
namespace {

// Whole seconds, rounded down: a time before 1970 lies in the second before.
std::time_t SecondsOf(long long atMs) {
    // For example, -1500 gives -1 - 1 = -2, the second that runs from -2000 to -1001.
    return static_cast<std::time_t>(atMs / 1000 - (atMs % 1000 < 0 ? 1 : 0));
}

}  // namespace

std::optional<std::tm> LocalCalendar(long long atMs) {
    const std::time_t seconds = SecondsOf(atMs);
    std::tm local {};
    // localtime_r gives null for a time it cannot represent, and then no fields are returned.
    if (!localtime_r(&seconds, &local)) return std::nullopt;
    return local;
}

std::string LocalTimeText(long long atMs, const char* format) {
    const std::optional<std::tm> local = LocalCalendar(atMs);
    if (!local) return {};
    char text[64];
    // strftime returns 0 when the text does not fit in 64 bytes, which makes the result "".
    return std::string(text, std::strftime(text, sizeof text, format, &*local));
}

std::string IsoTime(long long atMs) {
    // Worked out digit by digit: --history writes a million of these.
    constexpr long long kDayMs = 24LL * 60 * 60 * 1000;
    long long days = atMs / kDayMs, ms = atMs % kDayMs;
    // For example, -1 gives days 0 and ms -1, which become day -1 and ms 86399999, written as
    // 1969-12-31T23:59:59.999Z.
    if (ms < 0) {  // before 1970: the day before, counted forward
        ms += kDayMs;
        --days;
    }
    const CivilDate date = CivilDateOf(days);
    if (date.year < 0 || date.year > 9999) return "";
    char text[] = "0000-00-00T00:00:00.000Z";
    const auto put = [&](int at, long long value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, date.year, 4);
    put(5, date.month, 2);
    put(8, date.day, 2);
    put(11, ms / 3'600'000, 2);
    put(14, ms / 60'000 % 60, 2);
    put(17, ms / 1000 % 60, 2);
    put(20, ms % 1000, 3);
    return std::string(text, sizeof text - 1);
}

CivilDate CivilDateOf(long long days) {
    // H. Hinnant's civil_from_days: eras of 400 years, March first.
    const long long z = days + 719468;
    // A floor division, so a negative z lands in the era before.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

}  // namespace history
