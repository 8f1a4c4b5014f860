#pragma once
// The history's days as --history --daily prints them: a row per number and
// service day, with the columns uin, date, viewsGained, topDayvisit, the last
// value of visitcount, dayvisit, sun, love, rain and level, lookups, failures.
// In JSON the counts are numbers and the values texts, as --history writes
// them; what a day does not have is null (JSON) or an empty field (CSV, TSV).

#include <string>

#include "batch/output_format.h"
#include "history/daily.h"

namespace batch {

// "" for JSON; for CSV and TSV the header row, its line end included.
std::string DaysHeader(Format format);
// The day's line, its line end included.
std::string DayLine(Format format, const history::Day& day);

}  // namespace batch
