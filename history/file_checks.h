#pragma once
// What a history file is, looked at before SQLite writes anything to it: the
// folders on its way, the file alone and the file with its log; and SQLite's
// result codes in plain words. The history's own files share it.

#include <sqlite3.h>

#include <string>

#include "history/schema.h"

namespace history {

// SQLite's result code in plain words for the one message the user sees
// (db: the connection that gave it, for the words of a code not named here).
std::string Why(sqlite3* db, int code);

// The folder a path names its file in, as written ("." for a bare name).
std::string FolderOf(const std::string& path);

// Why another user could put a file of theirs at the path, or change ours,
// through the folders on its way; empty when none could.
std::string FolderProblem(const std::string& path);

// The path as an SQLite URI (every byte but letters, digits and "-._~/"
// escaped), for a connection opened with SQLITE_OPEN_URI.
std::string FileUri(const std::string& path);

// The path as an SQLite URI that opens the file "immutable": read without a
// lock, without a journal or write-ahead log read or made beside it, and
// nothing ever written.
std::string ImmutableUri(const std::string& path);

// What the file alone is, opened immutable; SQLite's result code.
int LookAlone(const std::string& path, Kind& kind, int& version);
// What the file is with its write-ahead log, through a connection that
// cannot write: it reads the log, and may make the index of the log's pages
// beside them, but never changes the file or the log.
int LookWithLog(const std::string& path, Kind& kind, int& version);
// Whether a write-ahead log with pages in it lies beside the file.
bool HasLog(const std::string& path);

}  // namespace history
