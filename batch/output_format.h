#pragma once
// The lines a batch writes, one a number: JSON objects, or CSV or TSV rows
// under a header row, the columns in the JSON keys' order. All UTF-8.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

enum class Format { Json, Csv, Tsv };

// What a stored lookup's line has beyond a batch's, after "uin": "at", when
// it was made (ISO 8601, UTC; empty for a time no calendar holds), and
// "source", what made it ("window", "query" or "record").
struct Stored {
    std::string at, source;
};

// One number's result, UTF-8: either the address and the six values (in the
// order the window writes its labels: visitcount, dayvisit, sun, love, rain,
// level), or the window's message, the reason and its code (web/failure.h),
// which come after every other column so that older readers find theirs.
struct Result {
    std::string uin;
    std::optional<std::vector<std::pair<std::string, std::string>>> values;  // key, value; address first
    std::string error, reason, code;
    std::optional<Stored> stored;  // none: a batch's line, without those columns
};

// "" for JSON; for CSV and TSV the header row, its line end included; stored:
// the columns "at" and "source" after "uin", as stored lookups have them.
std::string Header(Format format, bool stored = false);
// The result's line, its line end included; "at" and "source" after "uin" when it is a stored one.
// JSON keeps every text exactly. In CSV and TSV a field a spreadsheet would
// take for a formula (it begins with = + - @, a tab or a CR, and is not a plain
// number such as "-5") begins with an apostrophe, so that it opens as text.
std::string Line(Format format, const Result& result);

// A line of other columns, written as Line writes its own: a JSON object of
// the keys in their order, or a CSV or TSV row of the texts; its line end included.
std::string FieldsLine(Format format, const std::vector<std::pair<std::string, std::string>>& fields);
// The header row of those columns for CSV and TSV, its line end included; "" for JSON.
std::string FieldsHeader(Format format, const std::vector<std::string>& columns);

// A CSV or TSV field as Line writes it, appended to line (without the
// delimiter before it): quoted where it must be, a formula made plain text.
void AppendField(Format format, std::string& line, std::string_view text);

// text (UTF-8 meant) as a JSON string, quotes included: characters beyond
// ASCII as they are, control characters escaped; bytes that are not
// well-formed UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace batch
