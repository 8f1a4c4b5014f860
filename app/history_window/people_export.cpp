/*
 * Turns the window's exported table and chart into either a CSV file or an xlsx workbook through
 * libxlsxwriter. The ExportCell factories fix each cell's kind and its display text together, so
 * the CSV writer uses only the text while the workbook writes numbers, times and dates as real
 * values and falls back to that same text when a value cannot go in a sheet. WriteWorkbook builds
 * the formats, fills the main sheet with WriteCell, then has ChartOf add the figures sheet and
 * chart, and only Close reports whether the file was written.
 */
#include "app/history_window/people_export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <xlsxwriter.h>

#include "app/window_shared/window_text.h"
#include "batch/output_format.h"
#include "history/lookup_time.h"

namespace app {
namespace {

// Beyond 2^53 a double holds only some integers: such a value stays text, as
// it was looked up, rather than become a neighbour of itself.
constexpr double kExactUpTo = 9007199254740992.0;

// A sheet's name: the translation as it is, or none (the workbook's own
// "Sheet1") for one that a sheet cannot be named (too long, or with a
// character Excel keeps for its references).
std::string SheetName(const wxString& name) {
    // The length is counted in wxString characters, not UTF-8 bytes, so a translated name of
    // multibyte characters is judged by how many characters it has.
    const std::string utf8(name.utf8_str());
    if (utf8.empty() || name.length() > LXW_SHEETNAME_MAX || name.find_first_of("[]:*?/\\") != wxString::npos ||
        utf8.front() == '\'' || utf8.back() == '\'')
        return {};
    return utf8;
}

// Rounds down to whole seconds, including for times before 1970: -1500 ms becomes -((1500 + 999) /
// 1000) = -2 s, while 1500 ms becomes 1 s.
std::optional<std::tm> Calendar(long long atMs) {
    // Whole seconds, as the CSV writes them: a millisecond would show nowhere.
    const long long seconds = atMs >= 0 ? atMs / 1000 : -((-atMs + 999) / 1000);
    return history::LocalCalendar(seconds * 1000);
}

// Owns the lxw_workbook. If an early return skips Close, the destructor still closes it, and its
// result is then lost.
class Workbook {
public:
    explicit Workbook(const std::string& path) : m_book(workbook_new(path.c_str())) {}
    ~Workbook() {
        if (m_book) workbook_close(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    lxw_workbook* get() const { return m_book; }
    // Writes the file; false when it could not be written.
    bool Close() {
        // The pointer is cleared before closing so the destructor does not close the same workbook
        // a second time. A workbook that workbook_new could not make reports false here.
        lxw_workbook* book = m_book;
        m_book = nullptr;
        return book && workbook_close(book) == LXW_NO_ERROR;
    }

private:
    lxw_workbook* m_book;
};

// Made once per workbook in WriteWorkbook and shared by every sheet; a null format is
// libxlsxwriter's default.
struct Formats {
    lxw_format *header = nullptr, *time = nullptr, *date = nullptr;
};

void WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const ExportCell& cell, const Formats& formats) {
    switch (cell.kind) {
        case ExportCell::Kind::kNumber:
            worksheet_write_number(sheet, row, col, cell.number, nullptr);
            return;
        case ExportCell::Kind::kTime:
            // tm_year counts from 1900, so only years 1900 to 9999 become datetimes. Any other
            // time, or one with no calendar, drops to the text below, which Time filled from
            // SpreadsheetTime and may be empty, giving a blank cell.
            if (const std::optional<std::tm> t = Calendar(cell.atMs); t && t->tm_year >= 0 && t->tm_year <= 9999 - 1900) {
                lxw_datetime when{t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, static_cast<double>(t->tm_sec)};
                worksheet_write_datetime(sheet, row, col, &when, formats.time);
                return;
            }
            break;
        case ExportCell::Kind::kDate:
            if (cell.year >= 1900 && cell.year <= 9999) {
                lxw_datetime when{cell.year, cell.month, cell.day, 0, 0, 0};
                worksheet_write_datetime(sheet, row, col, &when, formats.date);
                return;
            }
            break;
        case ExportCell::Kind::kText:
            break;
    }
    // A string cell is never a formula, whatever it begins with.
    if (cell.text.empty()) worksheet_write_blank(sheet, row, col, nullptr);
    else worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
}

// The chart's figures on a sheet of their own (its title and value name in
// the first row, a header row, then the figures), and the chart made of them;
// none when there is nothing to draw.
lxw_chart* ChartOf(lxw_workbook* book, const ExportChart& chart, const Formats& formats) {
    // Only the sheet's final name (its own or the default that libxlsxwriter picks) is valid in
    // the chart's range references below, so it is read back from the sheet.
    const std::string name = SheetName(_("Chart figures"));
    lxw_worksheet* sheet = workbook_add_worksheet(book, name.empty() ? nullptr : name.c_str());
    if (!sheet) return nullptr;
    const char* sheetName = sheet->name;
    worksheet_write_string(sheet, 0, 0, chart.title.c_str(), formats.header);
    worksheet_write_string(sheet, 0, 1, chart.valueName.c_str(), formats.header);
    lxw_chart* drawn = nullptr;
    // Creates the chart only on the first series that has data, so a chart with nothing to plot is
    // never added. The title comes from cell A1 and the value axis name from B1.
    const auto make = [&](uint8_t type) {
        if (drawn) return;
        drawn = workbook_add_chart(book, type);
        chart_title_set_name_range(drawn, sheetName, 0, 0);
        chart_axis_set_name_range(drawn->y_axis, sheetName, 0, 1);
        chart_show_blanks_as(drawn, LXW_CHART_BLANKS_AS_GAP);
        if (chart.names.size() < 2) chart_legend_set_position(drawn, LXW_CHART_LEGEND_NONE);
        else chart_legend_set_position(drawn, LXW_CHART_LEGEND_BOTTOM);
    };
    // A scatter chart uses its categories as x values. Line i takes columns 2i and 2i+1, so the
    // second line's times and values go in columns C and D.
    if (chart.kind == ExportChart::Kind::kLines) {
        // Two columns a line, its times and its values: lines of several
        // numbers each go through their own times.
        for (std::size_t i = 0; i < chart.names.size() && i < chart.points.size(); ++i) {
            const auto timeCol = static_cast<lxw_col_t>(2 * i), valueCol = static_cast<lxw_col_t>(2 * i + 1);
            worksheet_write_string(sheet, 1, timeCol, chart.timeName.c_str(), formats.header);
            worksheet_write_string(sheet, 1, valueCol, chart.names[i].c_str(), formats.header);
            worksheet_set_column(sheet, timeCol, timeCol, 20, nullptr);
            lxw_row_t row = 2;
            for (const auto& [atMs, value] : chart.points[i]) {
                WriteCell(sheet, row, timeCol, ExportCell::Time(atMs), formats);
                worksheet_write_number(sheet, row++, valueCol, value, nullptr);
            }
            // A line with no points gets its header columns but no series.
            if (row == 2) continue;
            make(LXW_CHART_SCATTER_STRAIGHT);
            lxw_chart_series* series = chart_add_series(drawn, nullptr, nullptr);
            chart_series_set_categories(series, sheetName, 2, timeCol, row - 1, timeCol);
            chart_series_set_values(series, sheetName, 2, valueCol, row - 1, valueCol);
            chart_series_set_name_range(series, sheetName, 1, valueCol);
        }
        if (drawn) {
            chart_axis_set_num_format(drawn->x_axis, "yyyy-mm-dd");
            // The x axis is named from the first line's time header in row 1, column 0.
            chart_axis_set_name_range(drawn->x_axis, sheetName, 1, 0);
        }
    } else {
        // A day a row; a column a number, its bar that day or a gap.
        worksheet_write_string(sheet, 1, 0, chart.timeName.c_str(), formats.header);
        worksheet_set_column(sheet, 0, 0, 12, nullptr);
        for (std::size_t d = 0; d < chart.days.size(); ++d)
            WriteCell(sheet, static_cast<lxw_row_t>(2 + d), 0, ExportCell::Date(chart.days[d]), formats);
        // Days fill rows 2 to 1 + days.size(): with 3 days, rows 2 to 4.
        const auto lastRow = static_cast<lxw_row_t>(1 + chart.days.size());
        for (std::size_t i = 0; i < chart.names.size() && i < chart.values.size(); ++i) {
            const auto col = static_cast<lxw_col_t>(1 + i);
            worksheet_write_string(sheet, 1, col, chart.names[i].c_str(), formats.header);
            for (std::size_t d = 0; d < chart.values[i].size(); ++d)
                if (chart.values[i][d]) worksheet_write_number(sheet, static_cast<lxw_row_t>(2 + d), col, *chart.values[i][d], nullptr);
            // With no days the names are written as headers but no chart is made.
            if (chart.days.empty()) continue;
            make(LXW_CHART_COLUMN);
            lxw_chart_series* series = chart_add_series(drawn, nullptr, nullptr);
            chart_series_set_categories(series, sheetName, 2, 0, lastRow, 0);
            chart_series_set_values(series, sheetName, 2, col, lastRow, col);
            chart_series_set_name_range(series, sheetName, 1, col);
        }
        if (drawn) {
            chart_axis_set_num_format(drawn->x_axis, "mm-dd");
            chart_axis_set_name_range(drawn->x_axis, sheetName, 1, 0);
        }
    }
    // Null when no series was added. The figures sheet stays in the workbook either way.
    return drawn;
}

bool ParseDate(const std::string& text, int& year, int& month, int& day) {
    // Only the exact form YYYY-MM-DD is accepted. Each field's range is checked on its own.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    year = std::atoi(text.substr(0, 4).c_str());
    month = std::atoi(text.substr(5, 2).c_str());
    day = std::atoi(text.substr(8, 2).c_str());
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

// The kind stays kText, the default.
ExportCell ExportCell::Text(std::string text) {
    ExportCell cell;
    cell.text = std::move(text);
    return cell;
}

ExportCell ExportCell::NumberOr(std::string text) {
    ExportCell cell = Text(std::move(text));
    const std::string& t = cell.text;
    // One leading sign is allowed. For "+120", digitsFrom is 1, the three digits pass, and the
    // cell holds 120. "", "+" and anything over 16 digits stay text. Leading zeros are read away,
    // so "007" becomes 7.
    const std::size_t digitsFrom = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (t.size() == digitsFrom || t.size() - digitsFrom > 16) return cell;
    for (std::size_t i = digitsFrom; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return cell;
    errno = 0;
    const long long value = std::strtoll(t.c_str(), nullptr, 10);
    // Sixteen digits can exceed 2^53 (9999999999999999 > 9007199254740992), so the size is checked
    // again after parsing.
    if (errno != 0 || std::fabs(static_cast<double>(value)) > kExactUpTo) return cell;
    cell.kind = Kind::kNumber;
    cell.number = static_cast<double>(value);
    return cell;
}

ExportCell ExportCell::Time(long long atMs) {
    // The text is what the CSV writes, and what the workbook falls back to when the time cannot be
    // a datetime.
    ExportCell cell = Text(SpreadsheetTime(atMs));
    cell.kind = Kind::kTime;
    cell.atMs = atMs;
    return cell;
}

ExportCell ExportCell::Date(std::string text) {
    ExportCell cell = Text(std::move(text));
    // On failure the kind stays kText, even though ParseDate may already have written to the date
    // fields.
    if (ParseDate(cell.text, cell.year, cell.month, cell.day)) cell.kind = Kind::kDate;
    return cell;
}

std::string SpreadsheetTime(long long atMs) {
    const std::optional<std::tm> t = Calendar(atMs);
    if (!t) return {};
    char text[64];
    // strftime returns 0 when the text does not fit, which gives the empty string.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &*t);
    return std::string(text, n);
}

bool WriteSpreadsheetCsv(const std::string& path, const ExportTable& table) {
    // Binary mode, so the "\r\n" row endings reach the file unchanged.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // The byte-order mark: without it a spreadsheet reads the file in the
    // locale's code page, and every Chinese text comes out garbled.
    std::string text = "\xEF\xBB\xBF";
    // Once a write fails, written stays false and every later fwrite is skipped by
    // short-circuiting.
    bool written = true;
    // textOf lets the same row writer take the header's plain strings and the cells' display text.
    const auto row = [&](const auto& cells, const auto& textOf) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text += ',';
            batch::AppendField(batch::Format::Csv, text, textOf(cells[i]));
        }
        text += "\r\n";
        if (text.size() >= 65536) {  // written as it goes: a number's 100,000 lookups are not held twice
            written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
            text.clear();
        }
    };
    // The header goes through AppendField like any other row.
    row(table.header, [](const std::string& s) -> const std::string& { return s; });
    for (const std::vector<ExportCell>& cells : table.rows)
        row(cells, [](const ExportCell& c) -> const std::string& { return c.text; });
    // Writes whatever is left in the buffer below 64 KiB. A failed fclose also counts as a
    // failure.
    written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

bool WriteWorkbook(const std::string& path, const ExportTable& table, const ExportChart& chart) {
    // LXW_ROW_MAX includes the header row, which is why one row is added before comparing.
    static_assert(kMostWorkbookRows + 1 == LXW_ROW_MAX);
    // Too many rows or columns returns false before any file is touched.
    if (table.rows.size() > kMostWorkbookRows || table.header.size() >= LXW_COL_MAX) return false;
    // A folder that is not there, or not the user's to write: said now, not
    // only once the whole workbook has been made and is closed.
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) std::fclose(file);
    else return false;
    // "ab" above does not truncate an existing file, but it leaves an empty file where there was
    // none.
    Workbook book(path);
    if (!book.get()) return false;
    Formats formats;
    formats.header = workbook_add_format(book.get());
    format_set_bold(formats.header);
    formats.time = workbook_add_format(book.get());
    format_set_num_format(formats.time, "yyyy-mm-dd hh:mm:ss");
    formats.date = workbook_add_format(book.get());
    format_set_num_format(formats.date, "yyyy-mm-dd");

    // The main sheet is named after the kind of chart.
    const std::string name = SheetName(chart.kind == ExportChart::Kind::kLines ? _("Over time") : _("By day"));
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), name.empty() ? nullptr : name.c_str());
    if (!sheet) return false;
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_write_string(sheet, 0, col, table.header[c].c_str(), formats.header);
        // A column's width is chosen from the first row's cell: 20 for a time, 13 for anything
        // else.
        const bool time = !table.rows.empty() && c < table.rows.front().size() &&
                          table.rows.front()[c].kind == ExportCell::Kind::kTime;
        worksheet_set_column(sheet, col, col, time ? 20 : 13, nullptr);
    }
    // Keeps the header row in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < table.rows[r].size() && c < table.header.size(); ++c)
            WriteCell(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), table.rows[r][c], formats);
    if (lxw_chart* drawn = ChartOf(book.get(), chart, formats)) {
        lxw_chart_options place{};
        place.x_scale = 1.5;
        place.y_scale = 1.5;
        // The chart goes at row 1, one empty column to the right of the table, scaled 1.5 times.
        worksheet_insert_chart_opt(sheet, 1, static_cast<lxw_col_t>(table.header.size() + 1), drawn, &place);
    }
    // Only this close writes the file, so its result is the function's result.
    return book.Close();
}

}  // namespace app
