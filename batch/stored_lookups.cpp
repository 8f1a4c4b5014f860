#include "batch/stored_lookups.h"

#include <iterator>

#include "history/lookup_time.h"
#include "web/failure.h"

namespace batch {

std::string StoredHeader(Format format) { return Header(format, true); }

std::string StoredLine(Format format, const history::Lookup& lookup) {
    Result result;
    result.uin = lookup.number;
    result.stored = Stored{history::IsoTime(lookup.atMs), history::SourceName(lookup.source)};
    if (lookup.ok) {
        std::vector<std::pair<std::string, std::string>> values;
        for (std::size_t i = 0; i < std::size(history::kValueColumns) && i < lookup.values.size(); ++i)
            values.emplace_back(history::kValueColumns[i], lookup.values[i]);
        result.values = std::move(values);
    } else {
        result.error = lookup.error;
        result.reason = lookup.reason;
        // A lookup kept before codes were has none: its words may tell it.
        result.code = lookup.code.empty() ? web::CodeOfReason(lookup.reason) : lookup.code;
    }
    return Line(format, result);
}

bool WriteStored(std::FILE* out, Format format, const std::vector<history::Lookup>& lookups) {
    const std::string header = StoredHeader(format);
    bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    for (const history::Lookup& lookup : lookups) {
        const std::string line = StoredLine(format, lookup);
        written = written && std::fwrite(line.data(), 1, line.size(), out) == line.size();
    }
    return written;
}

}  // namespace batch
