#pragma once
// What a lookup gave, as a batch's line shows it and as the history keeps
// it: the window's lookups and the batch's are kept by the same routine.

#include <string>
#include <utility>
#include <vector>

#include "history/history_store.h"
#include "lookup/statistics_reply.h"
#include "web/failure.h"

namespace batch {

// The zone's values as a line has them (UTF-8): the address first, then the
// six under their keys, in the order the lookup gives them.
std::vector<std::pair<std::string, std::string>> LineValues(const lookup::ZoneValues& zone);

// The history's record of a lookup of `number` (UTF-8) made now: the zone's
// values, or, without them, the window's message and the failure's reason and code.
history::Lookup RecordOf(const std::string& number, history::Source source, const lookup::ZoneValues* zone,
                         const web::Failure& failure);

}  // namespace batch
