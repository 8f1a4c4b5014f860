#pragma once
// The history's record of a lookup, made as the lookup ends: the window's
// lookups and the command line's are kept by the same routine.

#include <string>

#include "history/history_store.h"
#include "lookup/statistics_reply.h"
#include "web/failure.h"

namespace history {

// The record of a lookup of `number` (UTF-8) made now: the zone's values
// (UTF-8, in kValueColumns' order), or, without them, the window's message and
// the failure's reason and code.
Lookup RecordOf(const std::string& number, Source source, const lookup::ZoneValues* zone, const web::Failure& failure);

}  // namespace history
