#pragma once
// Every lookup that reached a reply, kept in one SQLite file: what was asked,
// when, from where, and the six values as the labels showed them or why
// there were none.
//
// The file is opened at its first use, not at start. Whatever is wrong with
// it (not a database, damaged, not ours, a folder or a symbolic link at its
// path, read-only, full, locked past the time-out, written by a newer
// version) the store says why once and records nothing; it never overwrites,
// truncates or deletes the file. A file or a folder above it that another
// user could change is not used at all: someone else could plant or alter
// the history there. A file replaced at the path while the store is open
// (a backup moved back, say), or written over by any hand but SQLite's (a
// backup copied back with cp, which keeps the file's identity), is let go of
// and the path opened afresh: no page read before the change is ever written
// back. An opening that failed is tried again at a later use, a second on at
// the earliest: a full disk given room again, say, needs no step by the user.

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/zone_values.h"
#include "history/daily.h"

namespace history {

enum class Source { Window, Query, Record };

// How a source is stored and printed: "window", "query" or "record".
const char* SourceName(Source source);

struct Lookup {
    std::string number;    // as typed (UTF-8)
    long long atMs = 0;    // when, in milliseconds since 1970 (UTC)
    Source source = Source::Window;
    bool ok = false;       // values, or else error and reason
    // address, visitcount, dayvisit, sun, love, rain, level: as the labels show them (UTF-8)
    std::vector<std::string> values;
    std::string error, reason;
    // The reason's code (web/failure.h); empty for lookups kept before codes were.
    std::string code;
};

// One number of the history, as its list shows it.
struct NumberSummary {
    std::string number;
    long long lookups = 0;   // how many are kept
    long long lastAtMs = 0;  // the newest one's time; 0 when none is kept (only watched)
    Lookup last;             // the newest lookup (its values, or its failure)
    bool watched = false;
};

// A watched number, whether what happens to it is told on the desktop, and
// the lines its owner drew (none: no line).
struct WatchedNumber {
    std::string number;
    bool notify = true;
    std::optional<long long> viewsLine;   // told when the views gained since viewsFrom reach it
    std::optional<long long> viewsFrom;   // the views when that was last told (or the line drawn)
    std::optional<long long> visitsLine;  // told when today's visits pass it
    bool operator==(const WatchedNumber&) const = default;
};

// The integer a value shows ("1234"), or none ("", "1,234", "abc"): what a
// change is worked out from and what a chart draws.
std::optional<long long> IntegerIn(std::string_view value);

// SQLite's application id of a history file ("ZVTN" in ASCII): a file that
// carries another program's id is never taken for ours.
inline constexpr std::int32_t kApplicationId = 0x5A56544E;

// The columns of `values`, in order: the address, then the six values, each
// under its key, from kFirstValueColumn on.
inline constexpr auto kValueColumns = core::KeysBetween<1, 0>({"address"}, {});
inline constexpr std::size_t kFirstValueColumn = 1;

class HistoryStore {
public:
    // path: the database file; nothing is opened yet.
    explicit HistoryStore(std::string path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // $XDG_STATE_HOME/ziventa/history.sqlite3 (else ~/.local/state/ziventa/...);
    // the folder is made (0700) when missing; one that exists keeps its mode.
    static std::string DefaultPath();

    // Records the lookups in order, in one transaction (one sync however many
    // there are); gives how many were kept: the first n, all of them unless
    // the history is or became unavailable (Problem says why). A disk too full
    // for them all keeps what fits: the lookups are then tried again
    // kLookupsPerTransaction to a transaction, until one does not fit.
    std::size_t Record(const std::vector<Lookup>& lookups);
    static constexpr std::size_t kLookupsPerTransaction = 100;
    // The stored lookups, oldest first, of the given numbers (every number
    // when none is given); nothing when the history cannot be read.
    std::optional<std::vector<Lookup>> Read(const std::vector<std::string>& numbers = {});
    // The same lookups handed to `each` one at a time, none kept: memory stays
    // flat however many there are. `each` returning false stops the reading
    // (still true); false when the history cannot be read (Problem says why),
    // possibly after some lookups were handed over. `each` must not call the store.
    bool EachLookup(const std::vector<std::string>& numbers, const std::function<bool(const Lookup&)>& each);
    // The newest stored lookup of number that gave values; none when there is
    // none or the history cannot be read.
    std::optional<Lookup> LatestWithValues(const std::string& number);
    // The newest stored lookup of number, with values or failed; none when
    // there is none or the history cannot be read.
    std::optional<Lookup> Latest(const std::string& number);

    // Each number kept or watched, with its newest lookup, in the order of the numbers.
    std::optional<std::vector<NumberSummary>> Summaries();

    // The times of the oldest and the newest lookup of number at or between
    // fromMs and toMs, each found in the index on (number, at) without
    // reading the others; none when it has none there, or when the history
    // cannot be read (Problem then says why).
    std::optional<std::pair<long long, long long>> Span(const std::string& number, long long fromMs = LLONG_MIN,
                                                        long long toMs = LLONG_MAX);
    // Each lookup of number at or between fromMs and toMs, in the order of
    // time, handed to `each` as its time, whether it gave values, and the
    // value at valueIndex of kValueColumns (empty for a failure), none kept:
    // what a chart of one value reads, however many lookups there are. The
    // two values a day adds up (visitcount, dayvisit) come from an index
    // alone. `each` returning false stops the reading (still true); false
    // when the history cannot be read. `each` must not call the store.
    bool EachValue(const std::string& number, std::size_t valueIndex, long long fromMs, long long toMs,
                   const std::function<bool(long long atMs, bool ok, std::string_view value)>& each);

    // The service days of the given numbers (in their order, a number given
    // twice once; every number in order when none is given), each number's
    // oldest first: only days with a lookup, and of those the days that
    // [fromMs, toMs) of a lookup's time touches, each whole. Nothing when the
    // history cannot be read (Problem says why).
    std::optional<std::vector<Day>> Days(const std::vector<std::string>& numbers = {}, long long fromMs = LLONG_MIN,
                                         long long toMs = LLONG_MAX);
    // The same days handed to `each` one at a time, as EachLookup hands lookups:
    // memory stays flat; `each` returning false stops (still true); false
    // when the history cannot be read. `each` must not call the store.
    bool EachDay(const std::vector<std::string>& numbers, long long fromMs, long long toMs,
                 const std::function<bool(const Day&)>& each);

    // Numbers watched are looked up by each recording run (`--record`).
    bool Watch(const std::vector<std::string>& numbers, bool watched);
    std::optional<std::vector<std::string>> Watched();
    // The watched numbers with their switch; none also for a file of an
    // earlier version that is read, not written (it has no switch yet).
    std::optional<std::vector<WatchedNumber>> WatchList();
    // Whether a change of each watched number is told (numbers not watched
    // are left alone).
    bool SetNotify(const std::vector<std::string>& numbers, bool notify);
    // The lines of each watched number (0: none). A views line counts from
    // the number's newest views kept.
    bool SetViewsLine(const std::vector<std::string>& numbers, long long line);
    bool SetVisitsLine(const std::vector<std::string>& numbers, long long line);
    // The views a number's views line counts from from now on.
    bool SetViewsFrom(const std::string& number, long long views);

    // The version of the file this program writes, and the SQL of the step
    // that brings a file to `version` from the one before (1 to Version();
    // nullptr else): what a test makes a file of an earlier version with.
    static int Version();
    static const char* StepToVersion(int version);

    // A copy of the history at `to`, consistent as of one moment while
    // lookups go on (SQLite's own online backup): the program's own format
    // and id, one file without a log, the user's alone (0600). It is made
    // beside `to` and put in its place whole, so that `to` holds the old copy
    // or the new one, never half of one. `goOn`, asked between pieces, ends
    // the copy when it gives false. False, with Problem saying why, when the
    // copy could not be made; nothing is left beside `to` then.
    bool Export(const std::string& to, const std::function<bool()>& goOn = {});

    // What an import did with one file, or why it was refused.
    struct ImportedFile {
        std::string path;
        std::size_t added = 0, alreadyThere = 0;  // lookups
        std::size_t watchedAdded = 0;             // numbers watched that were not
        std::string refused;                      // empty unless refused
    };
    // Merges the histories of `files` (another machine's, a backup, a file of
    // an earlier version) into this one, all of them or nothing, in one
    // transaction. A lookup here before the file (the same number, time,
    // source, values or failure) is kept once, so that a file imported again
    // adds nothing; two alike within one file stay two. Watched numbers are joined, a number
    // watched here keeping its notify switch. A file that is no history of
    // this program's, is newer, damaged or unreadable, is refused with its
    // reason and nothing is merged. `each` gets a line a file, in order.
    // False when anything was refused or the history could not be written
    // (Problem says why).
    bool Import(const std::vector<std::string>& files, std::vector<ImportedFile>& each);

    // Deletes every lookup of the numbers, and their watch; Forget({}) deletes
    // nothing, ForgetEverything all of it.
    bool Forget(const std::vector<std::string>& numbers);
    bool ForgetEverything();

    // Why the history is not available, or why its last use failed (or that
    // it is read only); empty while it is.
    const std::string& Problem() const { return m_problem; }

private:
    struct DbClose {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    // What the file at the path is, found before SQLite writes anything to it.
    struct Found;
    // Opens the path when nothing is open, or when the file open is no longer
    // the one at the path; false when the history cannot be used as asked.
    bool Open(bool forWriting);
    // The folders, the file's owner, its header and (for a file without our
    // id) its tables, seen without writing and without reading a stranger's rows.
    bool Inspect(Found& found);
    // SQLite's connection to the file inspected.
    bool Connect(const Found& found);
    // WAL, FULL syncs, and the migration steps up to this version.
    bool Prepare(bool forWriting);
    // Every page of the file read once (SQLite's quick_check), the first
    // time the connection is to write; false (the file let go of) when one
    // is damaged.
    bool CheckPages();
    // Whether the open file's table has the column (an older file read as it is may not).
    bool HasColumn(const char* table, const char* column);
    // Whether the path still names the file the connection holds.
    bool StillAtPath() const;
    // Whether the connection may go on with the file at the path: the same
    // file, written since the store's last use by SQLite alone (which then
    // reads the changed pages afresh itself), if at all.
    bool StillFits();
    // The file's state and SQLite's count of the commits of other connections,
    // as the store leaves them after a use.
    void NoteFileState();
    // SQLite's count of the commits of other connections; -1 when it cannot be read.
    long long DataVersion();
    // The file cannot be written because of the disk, the folder or the file.
    std::string ReadOnlyReason() const;
    // Closes the connection without a checkpoint or anything else written,
    // so that a file now at the path is not touched.
    void LetGo();
    bool Fail(const std::string& why);
    // Says why the file open is read only, at this use and each after it.
    void Stand(const std::string& why);
    // Fail with SQLite's result code in plain words.
    bool FailWith(int code);
    bool Exec(const char* sql);
    // Runs statements (which give SQLite's last result code) in one
    // transaction, rolled back on a failure, which Problem then says.
    bool Write(const std::function<int()>& statements);
    // Inserts lookups[from, to) in one transaction.
    bool Insert(const std::vector<Lookup>& lookups, std::size_t from, std::size_t to);
    // Folds the write-ahead log into the file and empties it, unless a reader
    // elsewhere holds it.
    void EmptyLog();
    // Runs a query with bound texts, row by row while `row` gives true; false
    // (Problem says why) when it fails.
    bool EachRow(const std::string& sql, const std::vector<std::string>& bound,
                 const std::function<bool(sqlite3_stmt*)>& row);
    // The same with `bind` binding the parameters.
    bool EachBoundRow(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
                      const std::function<bool(sqlite3_stmt*)>& row);
    // Each statement for every number (its first parameter; the second, when
    // it has one, is now), or once when it has no parameter; in one transaction.
    bool Change(const std::vector<std::string>& numbers, std::initializer_list<const char*> statements);
    // One statement run for each number (bound as ?1), `bind` binding the rest; in one transaction.
    bool SetEach(const std::vector<std::string>& numbers, const char* sql,
                 const std::function<void(sqlite3_stmt*, std::size_t)>& bind);
    bool Select(const std::vector<std::string>& numbers, bool latestWithValues,
                const std::function<bool(const Lookup&)>& each);
    // Import's part: the lookups and watched numbers of a source file opened
    // for reading, into the transaction open; SQLite's result code.
    int MergeFrom(sqlite3* source, ImportedFile& counts);
    // Import's part for a file of this version into a history without
    // lookups, attached as "incoming": its tables copied whole.
    int CopyWhole(ImportedFile& counts);

    std::string m_path;
    std::unique_ptr<sqlite3, DbClose> m_db;
    // The file the connection holds (st_dev, st_ino), to tell it from one moved in at the path.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Its size and times, and SQLite's count of other connections' commits,
    // after the store's last use: what tells a write by another hand.
    struct FileState {
        off_t size = -1;
        long long modifiedNs = 0, changedNs = 0;
        bool operator==(const FileState&) const = default;
    };
    static FileState StateOf(const struct stat& st);
    FileState m_seen;
    long long m_dataVersion = -1;
    bool m_tried = false;
    long long m_triedAtMs = 0;  // the last opening tried, on the steady clock
    // What stays true of the file open (read only, and why); m_problem comes back to it at each use.
    std::string m_standing;
    bool m_readOnly = false;
    bool m_checked = false;  // CheckPages found the file whole
    bool m_codeColumn = true;  // the open file's lookups have their codes
    std::string m_problem;
    int m_lastFailure = SQLITE_OK;  // SQLite's result code of the last write that failed
};

}  // namespace history
