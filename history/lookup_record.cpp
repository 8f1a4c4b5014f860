/*
 * Builds the history's record of one finished lookup, stamped with the current wall-clock time in
 * milliseconds. It holds either the zone's address and values, converted from GBK to UTF-8, or the
 * no-zone message with the failure's reason and code.
 */
#include "history/lookup_record.h"

#include <chrono>

#include "web/code_pages.h"

namespace history {

Lookup RecordOf(const std::string& number, Source source, const lookup::ZoneValues* zone, const web::Failure& failure) {
    Lookup record;
    record.number = number;
    record.atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    record.source = source;
    record.ok = zone != nullptr;
    if (zone) {
        // The address goes first, ahead of the zone's other values.
        record.values.push_back(web::GbkToUtf8(zone->address));
        for (const core::Text& value : zone->values) record.values.push_back(web::GbkToUtf8(value));
    } else {
        record.error = web::GbkToUtf8(core::Text(lookup::kNoZoneMessage));
        record.reason = failure.reason;
        record.code = failure.code;
    }
    return record;
}

}  // namespace history
