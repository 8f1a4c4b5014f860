#include "batch/output_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/text/national_language.h"

namespace batch {
namespace {

const char* const kColumns[] = {"uin", "address", "visitcount", "dayvisit", "sun", "love", "rain", "level", "error",
                                "reason"};

// A field as RFC 4180 quotes it (with the delimiter of the format), bytes that
// are not UTF-8 made U+FFFD first.
std::string Field(std::string_view text, char delimiter) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string utf8 = ascii ? std::string(text) : platform::DocumentToUtf8(text, "UTF-8");
    if (utf8.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) return utf8;
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Row(const std::vector<std::string>& fields, char delimiter) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += delimiter;
        line += Field(fields[i], delimiter);
    }
    return line + "\r\n";
}

}  // namespace

std::string JsonString(std::string_view text) {
    // ensure_ascii off: Chinese stays as it is. Bytes that are not well-formed
    // UTF-8 become U+FFFD instead of making the line unreadable.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Header(Format format, bool withAt) {
    if (format == Format::Json) return {};
    std::vector<std::string> columns(std::begin(kColumns), std::end(kColumns));
    if (withAt) columns.insert(columns.begin() + 1, "at");
    return Row(columns, format == Format::Csv ? ',' : '\t');
}

std::string Line(Format format, const Result& result) {
    if (format == Format::Json) {
        std::string line = "{\"uin\": " + JsonString(result.uin);
        if (!result.at.empty()) line += ", \"at\": " + JsonString(result.at);
        if (result.values) {
            for (const auto& [key, value] : *result.values) line += ", \"" + key + "\": " + JsonString(value);
        } else {
            line += ", \"error\": " + JsonString(result.error) + ", \"reason\": " + JsonString(result.reason);
        }
        return line + "}\n";
    }
    std::vector<std::string> fields = {result.uin};
    if (result.values) {
        for (const auto& pair : *result.values) fields.push_back(pair.second);
        fields.resize(std::size(kColumns));
    } else {
        fields.resize(std::size(kColumns) - 2);
        fields.push_back(result.error);
        fields.push_back(result.reason);
    }
    if (!result.at.empty()) fields.insert(fields.begin() + 1, result.at);
    return Row(fields, format == Format::Csv ? ',' : '\t');
}

}  // namespace batch
