#include "batch/lookup_record.h"

#include <chrono>

#include "web/code_pages.h"

namespace batch {

std::vector<std::pair<std::string, std::string>> LineValues(const lookup::ZoneValues& zone) {
    std::vector<std::pair<std::string, std::string>> values;
    values.emplace_back("address", web::GbkToUtf8(zone.address));
    for (std::size_t i = 0; i < lookup::kValueCount; ++i)
        values.emplace_back(lookup::ShownValue(i).key, web::GbkToUtf8(zone.values[i]));
    return values;
}

history::Lookup RecordOf(const std::string& number, history::Source source, const lookup::ZoneValues* zone,
                         const web::Failure& failure) {
    history::Lookup record;
    record.number = number;
    record.atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    record.source = source;
    record.ok = zone != nullptr;
    if (zone) {
        // In the history's columns: the address, then the six as the lookup gives them.
        for (auto& [key, value] : LineValues(*zone)) record.values.push_back(std::move(value));
    } else {
        record.error = web::GbkToUtf8(core::Text(lookup::kNoZoneMessage));
        record.reason = failure.reason;
        record.code = failure.code;
    }
    return record;
}

}  // namespace batch
