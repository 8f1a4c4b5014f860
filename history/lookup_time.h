#pragma once
// A lookup's time (milliseconds since 1970, UTC) as the program writes it:
// in --history's lines, in the hints of the window and on the chart's axis.

#include <ctime>
#include <optional>
#include <string>

namespace history {

// The local time's calendar fields; none for a time the C library's
// calendar does not hold.
std::optional<std::tm> LocalCalendar(long long atMs);
// The local time as strftime writes it in format ("%m-%d %H:%M"); "" for a
// time no calendar holds.
std::string LocalTimeText(long long atMs, const char* format);
// "2026-12-12T21:43:07.250Z" (ISO 8601, UTC); "" for a time outside the years
// 0000 to 9999, which ISO 8601 writes only by agreement (a reader would take
// a longer or signed year for a broken field).
std::string IsoTime(long long atMs);

// The date of a day counted from 1970-01-01 (day 0) in the proleptic
// Gregorian calendar, without a time zone or the C library's calendar.
struct CivilDate {
    long long year = 1970;
    int month = 1, day = 1;
};
CivilDate CivilDateOf(long long days);

}  // namespace history
