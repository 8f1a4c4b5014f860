#pragma once
// The history window's export, for people rather than scripts: what the
// window shows (the lookups over time, or the table of days) as an Excel
// workbook, its numbers as numbers, its times as dates in the user's time
// zone and a chart of its own of what the window draws, or as CSV that a
// spreadsheet opens as it is (UTF-8 with a byte-order mark, local times, no
// text it would run as a formula). The headers come in the user's language;
// the command line's CSV, TSV and JSON are batch/'s and stay as scripts read them.

#include <optional>
#include <string>
#include <vector>

namespace app {

// A cell of the table exported; text is what the window shows in it (UTF-8).
struct ExportCell {
    enum class Kind { kText, kNumber, kTime, kDate };
    Kind kind = Kind::kText;
    std::string text;
    double number = 0;   // kNumber
    long long atMs = 0;  // kTime: written in local time
    int year = 0, month = 0, day = 0;  // kDate: a day as it is named, in no time zone

    static ExportCell Text(std::string text);
    // A number when text is one ("+120", "-3", "1234"; one that a double
    // holds exactly), else text.
    static ExportCell NumberOr(std::string text);
    static ExportCell Time(long long atMs);
    // A date when text is "YYYY-MM-DD", else text.
    static ExportCell Date(std::string text);
};

struct ExportTable {
    std::vector<std::string> header;  // in the user's language
    std::vector<std::vector<ExportCell>> rows;
};

// What the window draws, for the workbook's own chart: a line a number over
// time, or a column a number each day.
struct ExportChart {
    enum class Kind { kLines, kColumns };
    Kind kind = Kind::kLines;
    std::string title, valueName, timeName;  // the chart's, its values', its times' (UTF-8)
    std::vector<std::string> names;          // a line or a column a name
    // kLines: each line's points, oldest first (time in ms, value).
    std::vector<std::vector<std::pair<long long, double>>> points;
    // kColumns: the days (a column of each name each day, none: a gap).
    std::vector<std::string> days;
    std::vector<std::vector<std::optional<double>>> values;  // [name][day]
};

// "2026-12-13 20:15:07" in local time; "" for a time no calendar holds.
std::string SpreadsheetTime(long long atMs);

// The table as CSV for spreadsheets; false when the file cannot be written.
bool WriteSpreadsheetCsv(const std::string& path, const ExportTable& table);
// The rows a workbook's sheet holds below its header.
inline constexpr std::size_t kMostWorkbookRows = 1'048'575;

// The table as a workbook: a sheet of it with the chart beside it, and a
// sheet of the chart's own figures. False when the file cannot be written
// (or holds more rows than a sheet does).
bool WriteWorkbook(const std::string& path, const ExportTable& table, const ExportChart& chart);

}  // namespace app
