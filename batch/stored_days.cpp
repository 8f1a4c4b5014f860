#include "batch/stored_days.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "history/history_store.h"

namespace batch {
namespace {

// The values a day's row shows, of history::kValueColumns (the address is
// the same every day, and --history has it).
constexpr const char* kShownValues[] = {"visitcount", "dayvisit", "sun", "love", "rain", "level"};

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
    for (const char* shown : kShownValues) {
        std::optional<std::string> value;
        for (std::size_t i = 0; i < std::size(history::kValueColumns) && i < day.last.size(); ++i)
            if (std::strcmp(history::kValueColumns[i], shown) == 0) value = day.last[i];
        columns.push_back({shown, std::move(value), false});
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
