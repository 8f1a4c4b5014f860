#pragma once

#include <string>

#include "history/history_store.h"

namespace app {

// What an import did with a file that was merged, in the user's language:
// "backup.sqlite3: 120 lookups added, 4 already there, 2 watched numbers added".
std::string ImportedLine(const history::HistoryStore::ImportedFile& file);

}  // namespace app
