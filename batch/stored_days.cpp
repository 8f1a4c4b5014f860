#include "batch/stored_days.h"

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/zone_values.h"
#include "history/history_store.h"

namespace batch {
namespace {

std::optional<std::string> Count(const std::optional<long long>& n) {
    if (!n) return std::nullopt;
    return std::to_string(*n);
}

// Each column's key and its text, none for a null; counts are marked so that
// JSON writes them unquoted.
struct Column {
    const char* key;
    std::optional<std::string> text;
    bool count;
};

std::vector<Column> ColumnsOf(const history::Day& day) {
    std::vector<Column> columns = {{"uin", day.number, false},
                                   {"date", day.date, false},
                                   {"viewsGained", Count(day.viewsGained), true},
                                   {"topDayvisit", Count(day.topDayVisits), true}};
    // The six values of the day's last lookup (the address is the same every day, and --history has it).
    for (std::size_t i = 0; i < core::kZoneValueCount; ++i) {
        std::optional<std::string> value;
        if (history::kFirstValueColumn + i < day.last.size()) value = day.last[history::kFirstValueColumn + i];
        columns.push_back({core::kZoneValues[i].key, std::move(value), false});
    }
    columns.push_back({"lookups", Count(day.lookups), true});
    columns.push_back({"failures", Count(day.failures), true});
    return columns;
}

}  // namespace

std::string DaysHeader(Format format) {
    std::vector<std::string> keys;
    for (const Column& c : ColumnsOf({})) keys.push_back(c.key);
    return FieldsHeader(format, keys);
}

std::string DayLine(Format format, const history::Day& day) {
    const std::vector<Column> columns = ColumnsOf(day);
    if (format == Format::Json) {
        std::string line;
        for (const Column& c : columns) {
            line += line.empty() ? "{\"" : ", \"";
            line += c.key;
            line += "\": ";
            line += !c.text ? "null" : c.count ? *c.text : JsonString(*c.text);
        }
        return line + "}\n";
    }
    std::vector<std::pair<std::string, std::string>> fields;
    for (const Column& c : columns) fields.emplace_back(c.key, c.text.value_or(""));
    return FieldsLine(format, fields);
}

}  // namespace batch
