#include "batch/output_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/zone_values.h"
#include "platform/text/national_language.h"

namespace batch {
namespace {

constexpr auto kColumns = core::KeysBetween<2, 3>({"uin", "address"}, {"error", "reason", "code"});
constexpr std::size_t kFailureColumns = 3;  // error, reason, code: the last ones

// "-5", "+3", "1.5", "-.5": what a spreadsheet reads as a number, not a formula.
bool PlainNumber(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return whole.size() + part.size() > 0 && digits(whole) && digits(part);
}

// A text a spreadsheet would run as a formula (=HYPERLINK(...), +cmd|..., @SUM(...),
// or one of those behind a tab or CR) gets an apostrophe before it, which makes
// the cell plain text, as OWASP advises for CSV files. The texts come from the
// service's replies and from the history file: nobody should be able to plant a formula.
bool TakenForFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text[0]) {
        case '=': case '+': case '-': case '@': case '\t': case '\r': return !PlainNumber(text);
        default: return false;
    }
}

// A field as RFC 4180 quotes it (with the delimiter of the format), bytes that
// are not UTF-8 made U+FFFD first, a formula made plain text; appended to line.
void AppendField(std::string& line, std::string_view text, char delimiter) {
    bool ascii = true, quoted = false;
    for (char c : text) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        quoted = quoted || c == '"' || c == '\r' || c == '\n' || c == delimiter;
    }
    std::string converted;
    if (!ascii) {
        converted = platform::DocumentToUtf8(text, "UTF-8");
        text = converted;
        quoted = text.find_first_of(std::string("\"\r\n") + delimiter) != std::string_view::npos;
    }
    const bool formula = TakenForFormula(text);
    if (!quoted) {
        if (formula) line += '\'';
        line += text;
        return;
    }
    line += '"';
    if (formula) line += '\'';
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

std::string Row(const std::vector<std::string>& fields, char delimiter) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += delimiter;
        AppendField(line, fields[i], delimiter);
    }
    return line + "\r\n";
}

}  // namespace

void AppendField(Format format, std::string& line, std::string_view text) {
    AppendField(line, text, format == Format::Csv ? ',' : '\t');
}

std::string JsonString(std::string_view text) {
    // Printable ASCII without a quote or a backslash stands as it is (most
    // numbers and values): no need to build a JSON value for it.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (plain) return "\"" + std::string(text) + "\"";
    // ensure_ascii off: Chinese stays as it is. Bytes that are not well-formed
    // UTF-8 become U+FFFD instead of making the line unreadable.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Header(Format format, bool stored) {
    std::vector<std::string> columns(std::begin(kColumns), std::end(kColumns));
    if (stored) columns.insert(columns.begin() + 1, {"at", "source"});
    return FieldsHeader(format, columns);
}

std::string Line(Format format, const Result& result) {
    if (format == Format::Json) {
        std::string line = "{\"uin\": " + JsonString(result.uin);
        if (result.stored)
            line += ", \"at\": " + JsonString(result.stored->at) + ", \"source\": " + JsonString(result.stored->source);
        if (result.values) {
            for (const auto& [key, value] : *result.values) line += ", \"" + key + "\": " + JsonString(value);
        } else {
            line += ", \"error\": " + JsonString(result.error) + ", \"reason\": " + JsonString(result.reason) +
                    ", \"code\": " + JsonString(result.code);
        }
        return line + "}\n";
    }
    std::vector<std::string> fields = {result.uin};
    if (result.values) {
        for (const auto& pair : *result.values) fields.push_back(pair.second);
        fields.resize(std::size(kColumns));
    } else {
        fields.resize(std::size(kColumns) - kFailureColumns);
        fields.push_back(result.error);
        fields.push_back(result.reason);
        fields.push_back(result.code);
    }
    if (result.stored) fields.insert(fields.begin() + 1, {result.stored->at, result.stored->source});
    return Row(fields, format == Format::Csv ? ',' : '\t');
}

std::string FieldsLine(Format format, const std::vector<std::pair<std::string, std::string>>& fields) {
    if (format == Format::Json) {
        std::string line;
        for (const auto& [key, value] : fields) line += (line.empty() ? "{" : ", ") + JsonString(key) + ": " + JsonString(value);
        return (line.empty() ? "{" : line) + "}\n";
    }
    std::vector<std::string> texts;
    for (const auto& pair : fields) texts.push_back(pair.second);
    return Row(texts, format == Format::Csv ? ',' : '\t');
}

std::string FieldsHeader(Format format, const std::vector<std::string>& columns) {
    return format == Format::Json ? std::string() : Row(columns, format == Format::Csv ? ',' : '\t');
}

}  // namespace batch
