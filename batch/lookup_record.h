#pragma once
// What a lookup gave, as a batch's line shows it.

#include <string>
#include <utility>
#include <vector>

#include "lookup/statistics_reply.h"

namespace batch {

// The zone's values as a line has them (UTF-8): the address first, then the
// six under their keys, in the order the lookup gives them.
std::vector<std::pair<std::string, std::string>> LineValues(const lookup::ZoneValues& zone);

}  // namespace batch
