/*
 * Keeps an SQLite record of postings, each known by its address, across runs of search conditions.
 * Open checks the file before SQLite touches it, takes it in exclusive locking mode, creates or
 * validates the schema, switches to write-ahead logging and prepares the shared statements into a
 * Store. A caller begins or continues a run for a conditions text, records postings as listed,
 * fetched or ended, may end the postings the run did not list, and then finishes the run. Each
 * recording call is one savepoint through Store::Atomically, so it nests inside a batch from
 * BeginBatch and CommitBatch. Rows are stored packed by RowCodec and unpacked by ForEach.
 */
#include "leads/posting_book.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "common/platform.h"

namespace tovaro {
namespace {

// "TvBk" in the file header's application id: the SQLite file is a posting book.
constexpr int kBookApplicationId = 0x5476426B;

// Postings keep their first-seen order in their row id (rows are never deleted). `listed` holds,
// per conditions text and posting, the latest run of those conditions that listed the posting.
constexpr const char* kSchema = R"sql(
CREATE TABLE conditions(
    id INTEGER PRIMARY KEY,
    text BLOB NOT NULL UNIQUE);
CREATE TABLE runs(
    id INTEGER PRIMARY KEY,
    conditions INTEGER NOT NULL REFERENCES conditions(id),
    complete INTEGER NOT NULL,
    started INTEGER NOT NULL,
    finished INTEGER,
    new_postings INTEGER NOT NULL DEFAULT 0,
    listed_again INTEGER NOT NULL DEFAULT 0,
    ended INTEGER NOT NULL DEFAULT 0);
CREATE TABLE postings(
    id INTEGER PRIMARY KEY,
    address TEXT NOT NULL UNIQUE,
    first_run INTEGER NOT NULL,
    first_seen INTEGER NOT NULL,
    last_listed INTEGER NOT NULL,
    last_fetched INTEGER NOT NULL,
    row BLOB NOT NULL,
    ended INTEGER,
    end_reason INTEGER);
CREATE INDEX postings_by_first_run ON postings(first_run);
CREATE TABLE listed(
    conditions INTEGER NOT NULL,
    posting INTEGER NOT NULL,
    run INTEGER NOT NULL,
    PRIMARY KEY(conditions, posting)) WITHOUT ROWID;
)sql";

// The 16 bytes at the start of every SQLite database file; the explicit length keeps the trailing
// NUL, which CheckFileBeforeOpening compares too.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

// The stored form of a row: a format byte, then per value its stored length (LEB128) and its text
// packed. Packing writes the characters most Japanese text is made of (CJK punctuation, kana and
// ideographs, full- and half-width forms, general punctuation and symbols: three bytes each in
// UTF-8) in two bytes, ASCII as it is, and any other byte (other characters, invalid UTF-8) escaped
// as 0xFF and the byte. About a third smaller for Japanese text, and unpacked several times faster
// than a general compressor's stream could be decoded, which keeps export fast.
class RowCodec {
public:
    // The stored form; valid until the next call.
    std::string_view Encode(const Utf8Row& values)
    {
        // The format byte comes first; Decode refuses any stored form that does not start with it.
        stored_.assign(1, kPacked);
        for (const std::string& value : values.fields) {
            // packed_ is reused across values and calls to keep its capacity. The length written
            // before each value is that of its packed form, not of its UTF-8 text.
            packed_.clear();
            Pack(value, packed_);
            PutLength(stored_, packed_.size());
            stored_ += packed_;
        }
        return stored_;
    }

    // Fills exactly as many values as values.fields already holds, so the caller sizes it. Fails
    // on a wrong format byte, a bad length, a length past the end, an undecodable value, or bytes
    // left over after the last value.
    bool Decode(std::string_view stored, Utf8Row& values) const
    {
        if (stored.empty() || stored[0] != kPacked)
            return false;
        stored.remove_prefix(1);
        for (std::string& value : values.fields) {
            std::size_t n = 0;
            // A length longer than what remains is refused before substr, which would otherwise
            // just clip it.
            if (!TakeLength(stored, n) || n > stored.size() || !Unpack(stored.substr(0, n), value))
                return false;
            stored.remove_prefix(n);
        }
        return stored.empty();
    }

private:
    static constexpr char kPacked = 1;
    static constexpr unsigned char kEscape = 0xFF;

    // Code points written in two bytes: slot = range.slot + (code point - range.first); the two
    // bytes are 0x80 + slot / 256 and slot % 256. Part of the book's format: a change needs a new
    // format byte (kPacked) or schema version.
    struct Range {
        char32_t first, last;
        unsigned slot;
    };
    // The ranges overlap neither in code points nor in slots, so their order does not change a
    // lookup. The first range has 0x9FFF - 0x3000 + 1 = 28672 slots, so the second starts at
    // 28672. The second has 0xF0 = 240 slots, so the third starts at 28912.
    static constexpr Range kRanges[] = {
        {0x3000, 0x9FFF, 0},     // CJK punctuation, kana, CJK ideographs
        {0xFF00, 0xFFEF, 28672}, // full-width and half-width forms
        {0x2000, 0x2BFF, 28912}, // general punctuation, symbols, arrows, circled numbers, shapes
    };
    // The third range adds 0xC00 = 3072 slots, for 31984 in all.
    static constexpr unsigned kSlots = 28912 + 0xC00;
    // The largest slot, 31983, gives a first byte of 0x80 + 124 = 0xFC. A packed pair therefore
    // never starts with the escape byte 0xFF, and Unpack can tell the two apart by the first byte
    // alone.
    static_assert(0x80 + (kSlots - 1) / 256 < kEscape);

    static void Pack(std::string_view text, std::string& out)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        for (std::size_t i = 0; i < n;) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                out += static_cast<char>(b);
                ++i;
                continue;
            }
            // Only a complete three-byte sequence is packed, and `i + 2 < n` makes sure both
            // continuation bytes exist. Example: あ is E3 81 82, code point 0x3042, slot 0x42,
            // written as 0x80 0x42.
            if ((b & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
                const char32_t cp = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
                // A three-byte code point outside every range gets slot kSlots and falls through
                // to escaping byte by byte.
                if (const unsigned slot = SlotOf(cp); slot < kSlots) {
                    out += static_cast<char>(0x80 + slot / 256);
                    out += static_cast<char>(slot % 256);
                    i += 3;
                    continue;
                }
            }
            // Every non-ASCII byte not taken into a pair costs two bytes, so a four-byte character
            // grows to eight.
            out += static_cast<char>(kEscape);
            out += static_cast<char>(b);
            ++i;
        }
    }

    static bool Unpack(std::string_view packed, std::string& out)
    {
        out.clear();
        // Reserving one and a half times the packed size covers the common case where every
        // two-byte pair expands to three bytes.
        out.reserve(packed.size() + packed.size() / 2);
        const auto* p = reinterpret_cast<const unsigned char*>(packed.data());
        const std::size_t n = packed.size();
        for (std::size_t i = 0; i < n;) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                out += static_cast<char>(b);
                ++i;
            } else if (i + 1 >= n) {
                return false;
            } else if (b == kEscape) {
                out += static_cast<char>(p[i + 1]);
                i += 2;
            } else {
                // Example: 0x80 0x42 gives slot 66, which lies in the first range, so the code
                // point is 0x3042 and E3 81 82 is written back. First bytes 0xFD and 0xFE give
                // slots past every range, so CodePointOf returns 0 and they are refused.
                const char32_t cp = CodePointOf((b - 0x80u) * 256 + p[i + 1]);
                if (cp == 0)
                    return false;
                // Every range lies below 0x10000, so three UTF-8 bytes always suffice.
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
                i += 2;
            }
        }
        return true;
    }

    // The slot of a code point; kSlots when it has none.
    static unsigned SlotOf(char32_t cp)
    {
        for (const Range& r : kRanges)
            if (cp >= r.first && cp <= r.last)
                return r.slot + static_cast<unsigned>(cp - r.first);
        return kSlots;
    }

    // The code point of a slot; 0 when the slot names none.
    static char32_t CodePointOf(unsigned slot)
    {
        // No range starts at code point 0, so 0 is free to mean that the slot names none.
        for (const Range& r : kRanges)
            if (slot >= r.slot && slot <= r.slot + (r.last - r.first))
                return r.first + (slot - r.slot);
        return 0;
    }

    // LEB128 uses seven bits per byte, low bits first, with the high bit set on every byte but the
    // last. Example: 300 is written as 0xAC 0x02.
    static void PutLength(std::string& out, std::size_t n)
    {
        for (; n >= 0x80; n >>= 7)
            out += static_cast<char>(0x80 | (n & 0x7F));
        out += static_cast<char>(n);
    }

    static bool TakeLength(std::string_view& in, std::size_t& n)
    {
        n = 0;
        // Reads at most five bytes (shifts 0 to 28). A longer run of continuation bytes, or input
        // that ends in the middle of a number, is refused.
        for (int shift = 0; shift < 35 && !in.empty(); shift += 7) {
            const auto b = static_cast<unsigned char>(in[0]);
            in.remove_prefix(1);
            n |= static_cast<std::size_t>(b & 0x7F) << shift;
            if (b < 0x80)
                return true;
        }
        return false;
    }

    // Owns the bytes that Encode's returned view points into, so that view is invalidated by the
    // next Encode.
    std::string stored_;
    std::string packed_;
};

// One use of a prepared statement: binds in order, steps, reads columns, and resets the statement
// when it goes (texts are bound without copying, so they must outlive the use).
class Use {
public:
    // The Use does not own the statement, so the statement must outlive it.
    explicit Use(sqlite3_stmt* statement) : s_(statement) {}
    ~Use()
    {
        // Resetting and clearing the bindings leaves a persistent statement ready for its next
        // Use. It also drops SQLite's pointers to texts bound with SQLITE_STATIC.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& Bind(std::int64_t value)
    {
        // Parameters are numbered from 1 in the order of the Bind calls, so the calls must follow
        // the order of the ? marks.
        sqlite3_bind_int64(s_, ++n_, value);
        return *this;
    }
    // Stores the tick count of BookTime's duration since its epoch; Time reads a column back as
    // seconds.
    Use& Bind(BookTime when) { return Bind(static_cast<std::int64_t>(when.time_since_epoch().count())); }
    Use& BindText(std::string_view text)
    {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, which is why
        // bound texts must outlive the use.
        sqlite3_bind_text(s_, ++n_, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        return *this;
    }
    Use& BindBlob(std::string_view bytes)
    {
        sqlite3_bind_blob(s_, ++n_, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return sqlite3_step(s_); }

    std::int64_t Int(int column) const { return sqlite3_column_int64(s_, column); }
    BookTime Time(int column) const { return BookTime(std::chrono::seconds(Int(column))); }
    bool IsNull(int column) const { return sqlite3_column_type(s_, column) == SQLITE_NULL; }
    // A NULL column or an empty blob yields an empty view. The view stays valid only until the
    // next step or the reset.
    std::string_view Bytes(int column) const
    {
        const void* data = sqlite3_column_blob(s_, column);
        return data ? std::string_view(static_cast<const char*>(data), sqlite3_column_bytes(s_, column))
                    : std::string_view();
    }

private:
    sqlite3_stmt* s_;
    int n_ = 0;
};

// A statement prepared for one call, finalized when it goes; null when it could not be prepared
// (sqlite3_errmsg says why). A Use of it must end before it does.
struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// sqlite3_prepare_v2 leaves the pointer null when it fails, so a failed prepare comes back as an
// empty Statement. Callers test it and read the reason from the handle.
Statement Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return Statement(statement);
}

// What Store::Run caches of a run: its conditions id and whether it was begun as complete.
struct RunInfo {
    std::int64_t conditions = 0;
    bool complete = false;
};

BookRefusal RefusalOfCode(int rc)
{
    // Open turns on extended result codes, so only the low byte is kept to reach the primary code.
    // A busy-snapshot code, for instance, still counts as InUse.
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return BookRefusal::InUse;
    case SQLITE_NOTADB:
        return BookRefusal::NotABook;
    case SQLITE_CORRUPT:
        return BookRefusal::Damaged;
    default:
        return BookRefusal::CannotOpen;
    }
}

} // namespace

// The open handle and everything the recording calls share: statements prepared once at open, a
// cache of run facts, and the row codec whose buffers every encode reuses.
struct PostingBook::Store {
    sqlite3* db = nullptr;
    std::string name;    // the path in UTF-8, for messages
    bool opened = false; // a book, checked and in write-ahead mode
    RowCodec codec;
    // Each run's facts are cached after its first lookup. No statement here changes a run's
    // conditions or complete column after the run is inserted, so the cache is never refreshed.
    std::map<BookRunId, RunInfo> runs;

    sqlite3_stmt* findPosting = nullptr;
    sqlite3_stmt* insertPosting = nullptr;
    sqlite3_stmt* refreshPosting = nullptr;
    sqlite3_stmt* relistPosting = nullptr;
    sqlite3_stmt* endPosting = nullptr;
    sqlite3_stmt* findListed = nullptr;
    sqlite3_stmt* putListed = nullptr;
    sqlite3_stmt* countRun = nullptr;
    sqlite3_stmt* findRun = nullptr;
    sqlite3_stmt* savepoint = nullptr;
    sqlite3_stmt* release = nullptr;
    sqlite3_stmt* rollbackTo = nullptr;

    ~Store()
    {
        // The statements are finalized before the handle is closed. Finalizing a null pointer,
        // which is what any unprepared statement still is, does nothing.
        for (sqlite3_stmt* s : {savepoint, release, rollbackTo, findPosting, insertPosting, refreshPosting,
                                relistPosting, endPosting, findListed, putListed, countRun, findRun})
            sqlite3_finalize(s);
        // Only a fully opened book is switched back to a rollback journal; a refused file is left
        // as it was.
        if (opened) {
            // Folds the write-ahead file back and leaves a plain one-file book (rollback journal).
            sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(db);
    }

    // The engine's reason for the last failure, as a failure to record.
    Failure Error() const
    {
        return Fail(Wording{"cannot use the posting book %1: %2",
                            "取得履歴ファイル %1 を使えません: %2",
                            {name, sqlite3_errmsg(db)}});
    }

    Status Exec(const char* sql) const
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return Error();
        return {};
    }

    // Runs `work` (returning a Status) as one transaction, or as one atomic step of an open batch.
    template <class Work>
    Status Atomically(Work work)
    {
        // Outside a transaction, SAVEPOINT starts one; inside a batch opened by BeginBatch, it
        // nests. The same code therefore serves both cases. The Use ends with the if statement,
        // which resets the statement before work runs.
        if (Use begin(savepoint); begin.Step() != SQLITE_DONE)
            return Error();
        Status status = work();
        if (status) {
            // RELEASE commits when the savepoint began the transaction. Inside a batch, it only
            // folds this step into the batch.
            Use commit(release);
            if (commit.Step() != SQLITE_DONE)
                status = Error();
        }
        // ROLLBACK TO undoes the work but keeps the savepoint on the stack, so RELEASE must follow
        // to remove it. Without it, the next Atomically would nest inside the failed one. A commit
        // that failed also lands here.
        if (!status) {
            Use(rollbackTo).Step();
            Use(release).Step();
        }
        return status;
    }

    // Steps `use` expecting the end of the statement.
    Status Done(Use& use) const
    {
        if (use.Step() != SQLITE_DONE)
            return Error();
        return {};
    }

    // An unknown run id fails with a message and is not cached, so a run added later is still
    // found.
    Result<RunInfo> Run(BookRunId run)
    {
        if (const auto known = runs.find(run); known != runs.end())
            return known->second;
        Use use(findRun);
        use.Bind(run);
        const int rc = use.Step();
        if (rc == SQLITE_DONE)
            return Fail("the posting book holds no run " + std::to_string(run));
        if (rc != SQLITE_ROW)
            return Error();
        // Column 0 is the conditions id and column 1 the complete flag.
        const RunInfo info{use.Int(0), use.Int(1) != 0};
        runs[run] = info;
        return info;
    }

    // The three values are added to the run's counters as increments, not stored as totals.
    Status Count(BookRunId run, std::int64_t added, std::int64_t again, std::int64_t ended)
    {
        Use use(countRun);
        use.Bind(added).Bind(again).Bind(ended).Bind(run);
        return Done(use);
    }

    // The latest run of the conditions that listed the posting; 0 when none did.
    Result<BookRunId> ListedBy(std::int64_t conditions, std::int64_t posting)
    {
        Use use(findListed);
        use.Bind(conditions).Bind(posting);
        const int rc = use.Step();
        if (rc == SQLITE_ROW)
            return use.Int(0);
        if (rc != SQLITE_DONE)
            return Error();
        // Run ids are SQLite row ids, which start at 1, so 0 cannot name a run.
        return BookRunId{0};
    }

    // INSERT OR REPLACE keeps a single row per conditions and posting, so the latest run
    // overwrites the earlier one.
    Status PutListed(std::int64_t conditions, std::int64_t posting, BookRunId run)
    {
        Use use(putListed);
        use.Bind(conditions).Bind(posting).Bind(run);
        return Done(use);
    }

    struct Found {
        std::int64_t id = 0; // 0: the book does not hold it
        bool ended = false;
    };
    Result<Found> Find(std::string_view address)
    {
        Use use(findPosting);
        use.BindText(address);
        const int rc = use.Step();
        if (rc == SQLITE_ROW)
            return Found{use.Int(0), !use.IsNull(1)};
        if (rc != SQLITE_DONE)
            return Error();
        return Found{};
    }
};

namespace {

// Prepares every statement the recording calls use; fails when the book lacks its tables.
Status PrepareStatements(PostingBook::Store& store)
{
    // The three savepoint statements serve Atomically; the rest serve the recording calls.
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&store.findPosting, "SELECT id, ended FROM postings WHERE address = ?"},
        {&store.insertPosting, "INSERT INTO postings(address, first_run, first_seen, last_listed, last_fetched, row) "
                               "VALUES(?, ?, ?, ?, ?, ?)"},
        {&store.refreshPosting, "UPDATE postings SET row = ?, last_listed = ?, last_fetched = ?, ended = NULL, "
                                "end_reason = NULL WHERE id = ?"},
        {&store.relistPosting, "UPDATE postings SET last_listed = ?, ended = NULL, end_reason = NULL WHERE id = ?"},
        {&store.endPosting, "UPDATE postings SET last_listed = ?, ended = ?, end_reason = ? WHERE id = ?"},
        {&store.findListed, "SELECT run FROM listed WHERE conditions = ? AND posting = ?"},
        {&store.putListed, "INSERT OR REPLACE INTO listed(conditions, posting, run) VALUES(?, ?, ?)"},
        {&store.countRun, "UPDATE runs SET new_postings = new_postings + ?, listed_again = listed_again + ?, "
                          "ended = ended + ? WHERE id = ?"},
        {&store.findRun, "SELECT conditions, complete FROM runs WHERE id = ?"},
        {&store.savepoint, "SAVEPOINT posting"},
        {&store.release, "RELEASE posting"},
        {&store.rollbackTo, "ROLLBACK TO posting"},
    };
    // PERSISTENT tells SQLite these statements are long-lived. A statement over a missing table
    // fails to prepare here, and Open reports that as a damaged book.
    for (const auto& [statement, sql] : statements)
        if (sqlite3_prepare_v3(store.db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK)
            return Fail(sqlite3_errmsg(store.db));
    return {};
}

// One integer a statement gives (a PRAGMA); the engine's result code on failure.
int ReadInteger(sqlite3* db, const char* sql, std::int64_t& value)
{
    // The Statement is finalized on return, whichever way the function returns.
    const Statement statement = Prepare(db, sql);
    if (!statement)
        return sqlite3_errcode(db);
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW)
        return rc;
    value = sqlite3_column_int64(statement.get(), 0);
    return SQLITE_OK;
}

// The first line PRAGMA quick_check gives ("ok" for a sound file); the result code on failure.
int QuickCheck(sqlite3* db, std::string& verdict)
{
    // Limiting the check to one fault keeps it short on a badly damaged file.
    const Statement statement = Prepare(db, "PRAGMA quick_check(1)");
    if (!statement)
        return sqlite3_errcode(db);
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW)
        return rc;
    const unsigned char* text = sqlite3_column_text(statement.get(), 0);
    verdict = text ? reinterpret_cast<const char*>(text) : "";
    // "*** in database main ***" and the first fault, on lines of their own.
    if (const auto heading = verdict.find("***\n"); heading != std::string::npos)
        verdict.erase(0, heading + 4);
    // Newlines become spaces so the verdict fits into a one-line message.
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');
    return SQLITE_OK;
}

// A kind of None means the check passed.
struct Refusal {
    BookRefusal kind = BookRefusal::None;
    Failure failure;
};

Refusal RefusalOf(int rc, sqlite3* db, const std::string& name)
{
    const BookRefusal kind = RefusalOfCode(rc);
    // Without a handle, as before SQLite opens the file, only the generic text for the code is
    // available.
    const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    switch (kind) {
    case BookRefusal::InUse:
        return {kind, Fail(Wording{"the posting book %1 is in use by another run",
                                   "取得履歴ファイル %1 は別の実行が使用中です",
                                   {name}})};
    case BookRefusal::NotABook:
        return {kind, Fail(Wording{"%1 is not a posting book: not an SQLite database",
                                   "%1 は取得履歴ファイルではありません（SQLite データベースではありません）",
                                   {name}})};
    case BookRefusal::Damaged:
        return {kind, Fail(Wording{"the posting book %1 is damaged: %2",
                                   "取得履歴ファイル %1 は壊れています: %2",
                                   {name, reason}})};
    default:
        return {kind, Fail(Wording{"cannot open the posting book %1: %2",
                                   "取得履歴ファイル %1 を開けません: %2",
                                   {name, reason}})};
    }
}

// Refuses what is there before SQLite opens it: something that is not a regular file, or a file that
// is neither empty nor an SQLite database (so a refused file is never touched).
Refusal CheckFileBeforeOpening(const std::filesystem::path& path, const std::string& name)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A path that cannot be examined, or does not exist, passes. SQLite's open then creates the
    // file or reports why it cannot.
    if (ec || !std::filesystem::exists(status))
        return {};
    if (!std::filesystem::is_regular_file(status))
        return {BookRefusal::NotABook,
                Fail(Wording{"%1 is not a posting book: not a regular file",
                             "%1 は取得履歴ファイルではありません（通常のファイルではありません）",
                             {name}})};
    FileDescriptor file(OpenFd(path, FileOpen::Read));
    if (file.fd < 0)
        return {BookRefusal::CannotOpen, Fail(Wording{"cannot open the posting book %1: %2",
                                                      "取得履歴ファイル %1 を開けません: %2",
                                                      {name, std::generic_category().message(errno)}})};
    std::array<char, kSqliteMagic.size()> head{};
    long long got = 0;
    // A read may return fewer bytes than asked for. The loop stops at 16 bytes, at end of file, or
    // on an error.
    while (got < static_cast<long long>(head.size())) {
        const long long n = ReadFd(file.fd, head.data() + got, head.size() - static_cast<std::size_t>(got));
        if (n <= 0)
            break;
        got += n;
    }
    // An empty file passes and becomes a new book. A file shorter than 16 bytes compares unequal
    // to the magic, so a 10-byte file is refused whatever it holds.
    if (got == 0 || std::string_view(head.data(), static_cast<std::size_t>(got)) == kSqliteMagic)
        return {};
    return RefusalOf(SQLITE_NOTADB, nullptr, name);
}

// Reads what kind of file the open database is and makes a new book of an empty one. Refuses an
// SQLite file of another kind, of a later version, or damaged. Within a transaction that holds the
// book alone.
Refusal CheckOrCreateSchemaIn(sqlite3* db, const std::string& name)
{
    // The application id, the schema version and the number of schema objects together tell a
    // fresh database from a used one.
    std::int64_t applicationId = 0, version = 0, objects = 0;
    for (const auto& [sql, value] :
         {std::pair{"PRAGMA application_id", &applicationId}, std::pair{"PRAGMA user_version", &version},
          std::pair{"SELECT count(*) FROM sqlite_schema", &objects}})
        if (const int rc = ReadInteger(db, sql, *value); rc != SQLITE_OK)
            return RefusalOf(rc, db, name);
    // All three are zero for an empty file or an SQLite database holding nothing. Such a file gets
    // the tables, the application id and the current version in one exec, inside the caller's
    // exclusive transaction.
    if (applicationId == 0 && version == 0 && objects == 0) {
        const std::string create = kSchema + std::string("PRAGMA application_id=") +
                                   std::to_string(kBookApplicationId) +
                                   ";PRAGMA user_version=" + std::to_string(kPostingBookVersion) + ";";
        if (const int rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
            return RefusalOf(rc, db, name);
        return {};
    }
    // A database with any objects or settings but the wrong id is refused, even when its id is 0.
    if (applicationId != kBookApplicationId)
        return {BookRefusal::NotABook,
                Fail(Wording{"%1 is not a posting book: an SQLite database of another kind",
                             "%1 は取得履歴ファイルではありません（別の用途の SQLite データベースです）",
                             {name}})};
    if (version > kPostingBookVersion)
        return {BookRefusal::Newer,
                Fail(Wording{"the posting book %1 was written by a newer version of this program (book version %2; "
                             "this version reads up to %3)",
                             "取得履歴ファイル %1 は新しいバージョンのプログラムで作られています（形式 %2、"
                             "このバージョンが読めるのは %3 まで）",
                             {name, std::to_string(version), std::to_string(kPostingBookVersion)}})};
    // A book with the right id but a version below 1 is reported as damaged.
    if (version < 1)
        return RefusalOf(SQLITE_CORRUPT, db, name);
    // The integrity check runs only on an existing book of a readable version; a newly created
    // book skips it.
    std::string verdict;
    if (const int rc = QuickCheck(db, verdict); rc != SQLITE_OK)
        return RefusalOf(rc, db, name);
    if (verdict != "ok")
        return {BookRefusal::Damaged, Fail(Wording{"the posting book %1 is damaged: %2",
                                                   "取得履歴ファイル %1 は壊れています: %2",
                                                   {name, verdict}})};
    return {};
}

// Takes the book alone (waiting as the busy timeout says) and checks or creates it. In exclusive
// locking mode the lock stays with the handle after the transaction.
Refusal CheckOrCreateSchema(sqlite3* db, const std::string& name)
{
    // A busy result here, after the busy timeout has run out, maps through RefusalOf to InUse.
    if (const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        return RefusalOf(rc, db, name);
    Refusal refusal = CheckOrCreateSchemaIn(db, name);
    if (refusal.kind == BookRefusal::None) {
        if (const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK)
            refusal = RefusalOf(rc, db, name);
    }
    // Any refusal, including a failed commit, rolls back, so a newly created schema is never left
    // half written.
    if (refusal.kind != BookRefusal::None)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return refusal;
}

} // namespace

BookOpening PostingBook::Open(const std::filesystem::path& path, const BookOpenOptions& options)
{
    auto store = std::make_unique<Store>();
    // SQLite takes file names in UTF-8, so the same text serves both for opening and for messages.
    store->name = PathToUtf8(path);
    const auto refuse = [](Refusal refusal) {
        BookOpening opening;
        opening.refusal = refusal.kind;
        opening.failure = std::move(refusal.failure);
        return opening;
    };
    // Runs before sqlite3_open_v2 so that a refused file is never opened, created or locked by
    // SQLite.
    if (Refusal before = CheckFileBeforeOpening(path, store->name); before.kind != BookRefusal::None)
        return refuse(std::move(before));
    // SQLite may return a handle even when the open fails. Its message feeds RefusalOf, and the
    // Store destructor closes it. Every open failure is reported as CannotOpen.
    if (const int rc = sqlite3_open_v2(store->name.c_str(), &store->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                       nullptr);
        rc != SQLITE_OK)
        return refuse(RefusalOf(SQLITE_CANTOPEN, store->db, store->name));
    sqlite3_extended_result_codes(store->db, 1);
    // sqlite3_busy_timeout takes milliseconds. It governs how long BEGIN EXCLUSIVE in the schema
    // check waits.
    sqlite3_busy_timeout(store->db, static_cast<int>(options.wait.count()));
    // 8 KiB pages hold rows of about 1 kB with little left over (4 KiB pages left a quarter unused);
    // takes effect only on a new book.
    if (Status pages = store->Exec("PRAGMA page_size=8192"); !pages)
        return refuse({BookRefusal::CannotOpen, pages.Failed()});
    // Exclusive locking: the handle holds the book from its first read to its close, so a second
    // handle (another run) waits and is refused; with it the write-ahead index lives in memory and no
    // NAME-shm file is made.
    if (Status exclusive = store->Exec("PRAGMA locking_mode=EXCLUSIVE"); !exclusive)
        return refuse({BookRefusal::CannotOpen, exclusive.Failed()});
    // A file that SQLite could open only for reading is refused before any schema work.
    if (sqlite3_db_readonly(store->db, "main") == 1)
        return refuse(
            {BookRefusal::CannotOpen, Fail(Wording{"cannot open the posting book %1: the file cannot be written",
                                                   "取得履歴ファイル %1 を開けません: 書き込みできません",
                                                   {store->name}})});
    // The schema must exist before write-ahead mode is set and before the statements that name its
    // tables are prepared.
    if (Refusal schema = CheckOrCreateSchema(store->db, store->name); schema.kind != BookRefusal::None)
        return refuse(std::move(schema));
    // Write-ahead: a commit appends to NAME-wal without waiting for the disk; still atomic under a
    // kill or a power cut. The destructor folds it back.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"})
        if (const int rc = sqlite3_exec(store->db, pragma, nullptr, nullptr, nullptr); rc != SQLITE_OK)
            return refuse(RefusalOf(rc, store->db, store->name));
    if (Status prepared = PrepareStatements(*store); !prepared)
        return refuse({BookRefusal::Damaged, Fail(Wording{"the posting book %1 is damaged: %2",
                                                          "取得履歴ファイル %1 は壊れています: %2",
                                                          {store->name, prepared.Error()}})});
    // Set last, so the destructor of a store that was refused earlier never switches the journal
    // mode.
    store->opened = true;
    BookOpening opening;
    opening.book.reset(new PostingBook(path, std::move(store)));
    return opening;
}

PostingBook::PostingBook(std::filesystem::path path, std::unique_ptr<Store> store)
    : path_(std::move(path)), store_(std::move(store))
{
}

PostingBook::~PostingBook() = default;

// Creates the conditions row on first use, then a run pointing at it, both in one atomic step. A
// run therefore never exists without its conditions. Each new run gets a higher id than every
// earlier run.
Result<BookRunId> PostingBook::BeginRun(const std::string& conditions, BookTime started, bool complete)
{
    BookRunId run = 0;
    Status status = store_->Atomically([&]() -> Status {
        // These statements are prepared for this call only. They are declared before the Uses, so
        // the Uses are destroyed first and reset them.
        const Statement add = Prepare(store_->db, "INSERT OR IGNORE INTO conditions(text) VALUES(?)");
        if (!add)
            return store_->Error();
        const Statement insert = Prepare(store_->db, "INSERT INTO runs(conditions, complete, started) "
                                                     "SELECT id, ?, ? FROM conditions WHERE text = ?");
        if (!insert)
            return store_->Error();
        Use addUse(add.get());
        addUse.BindBlob(conditions);
        Use insertUse(insert.get());
        // The conditions text is bound as a blob both times, so matching compares it byte for
        // byte.
        insertUse.Bind(std::int64_t{complete}).Bind(started).BindBlob(conditions);
        Status done = store_->Done(addUse);
        if (done)
            done = store_->Done(insertUse);
        // The id of the run just inserted. If a step failed, it goes unused because the returned
        // status fails.
        run = sqlite3_last_insert_rowid(store_->db);
        return done;
    });
    if (!status)
        return status.Failed();
    return run;
}

// Resumes the newest run of these conditions when it has no finished time, ignoring started and
// complete. Otherwise it begins a new run with them. Only the newest run is examined, so an older
// unfinished run is never resumed.
Result<BookRunId> PostingBook::ContinueRun(const std::string& conditions, BookTime started, bool complete)
{
    BookRunId unfinished = 0;
    int rc = SQLITE_OK;
    {
        const Statement latest =
            Prepare(store_->db,
                    "SELECT runs.id, runs.finished FROM runs JOIN conditions ON conditions.id = runs.conditions "
                    "WHERE conditions.text = ? ORDER BY runs.id DESC LIMIT 1");
        if (!latest)
            return store_->Error();
        Use use(latest.get());
        use.BindBlob(conditions);
        rc = use.Step();
        if (rc == SQLITE_ROW && use.IsNull(1))
            unfinished = use.Int(0);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return store_->Error();
    if (unfinished != 0)
        return unfinished;
    return BeginRun(conditions, started, complete);
}

Result<bool> PostingBook::Holds(std::string_view address)
{
    const auto found = store_->Find(address);
    if (!found)
        return found.Failed();
    return found->id != 0;
}

// Marks an already held posting as listed by this run. It clears any end mark, moves last_listed,
// and counts the posting once as listed again. An address the book does not hold fails.
Status PostingBook::RecordListed(BookRunId run, std::string_view address, BookTime when)
{
    return store_->Atomically([&]() -> Status {
        const auto info = store_->Run(run);
        if (!info)
            return info.Failed();
        const auto found = store_->Find(address);
        if (!found)
            return found.Failed();
        if (found->id == 0)
            return Fail("the posting book does not hold " + std::string(address));
        const auto listedBy = store_->ListedBy(info->conditions, found->id);
        if (!listedBy)
            return listedBy.Failed();
        // Already listed by this run, so nothing changes, last_listed is not moved, and the
        // counter is not raised twice.
        if (*listedBy == run)
            return {};
        // Relisting clears ended and end_reason, so a posting ended earlier becomes live again.
        Use relist(store_->relistPosting);
        relist.Bind(when).Bind(found->id);
        if (Status done = store_->Done(relist); !done)
            return done;
        if (Status put = store_->PutListed(info->conditions, found->id, run); !put)
            return put;
        return store_->Count(run, 0, 1, 0);
    });
}

// A new address is inserted with this run as its first run and counted as new. A held address gets
// its row replaced and its end mark cleared; if this run had not listed it yet, it also counts as
// listed again.
Status PostingBook::RecordFetched(BookRunId run, std::string_view address, const Utf8Row& values, BookTime when)
{
    // Encoded before the transaction and bound without copying. The view stays valid because
    // nothing encodes again until the lambda returns.
    const std::string_view row = store_->codec.Encode(values);
    return store_->Atomically([&]() -> Status {
        const auto info = store_->Run(run);
        if (!info)
            return info.Failed();
        const auto found = store_->Find(address);
        if (!found)
            return found.Failed();
        if (found->id == 0) {
            Use insert(store_->insertPosting);
            // first_seen, last_listed and last_fetched all start at `when`.
            insert.BindText(address).Bind(run).Bind(when).Bind(when).Bind(when).BindBlob(row);
            if (Status done = store_->Done(insert); !done)
                return done;
            // The new posting's id is the last inserted row id, read right after the insert.
            if (Status put = store_->PutListed(info->conditions, sqlite3_last_insert_rowid(store_->db), run); !put)
                return put;
            return store_->Count(run, 1, 0, 0);
        }
        const auto listedBy = store_->ListedBy(info->conditions, found->id);
        if (!listedBy)
            return listedBy.Failed();
        Use refresh(store_->refreshPosting);
        refresh.BindBlob(row).Bind(when).Bind(when).Bind(found->id);
        if (Status done = store_->Done(refresh); !done)
            return done;
        // The row is refreshed on every call, but the listed row and the counters change only on
        // the first call for this run.
        if (*listedBy == run)
            return {};
        if (Status put = store_->PutListed(info->conditions, found->id, run); !put)
            return put;
        return store_->Count(run, 0, 1, 0);
    });
}

// Returns true only when this call ended the posting. An unheld or already ended address returns
// false without error; an unknown run still fails.
Result<bool> PostingBook::RecordEnded(BookRunId run, std::string_view address, BookTime when, EndReason reason)
{
    bool ended = false;
    Status status = store_->Atomically([&]() -> Status {
        if (const auto info = store_->Run(run); !info)
            return info.Failed();
        const auto found = store_->Find(address);
        if (!found)
            return found.Failed();
        if (found->id == 0 || found->ended)
            return {};
        Use end(store_->endPosting);
        // last_listed and ended both take `when`.
        end.Bind(when).Bind(when).Bind(static_cast<std::int64_t>(reason)).Bind(found->id);
        if (Status done = store_->Done(end); !done)
            return done;
        ended = true;
        return store_->Count(run, 0, 0, 1);
    });
    if (!status)
        return status.Failed();
    return ended;
}

// Ends every live posting that these conditions listed before but this run has not. Because listed
// keeps only the latest run per posting, a row naming another run means the posting was not listed
// in this one. Example: A was last listed by run 5 and B by run 7; during run 7, A is ended as
// Unlisted and B stays. A run not marked complete ends nothing and returns 0.
Result<std::int64_t> PostingBook::EndUnlisted(BookRunId run, BookTime when)
{
    std::int64_t ended = 0;
    Status status = store_->Atomically([&]() -> Status {
        const auto info = store_->Run(run);
        if (!info)
            return info.Failed();
        if (!info->complete)
            return {};
        Status done;
        {
            const Statement end = Prepare(store_->db,
                                          "UPDATE postings SET ended = ?, end_reason = ? WHERE ended IS NULL AND id IN "
                                          "(SELECT posting FROM listed WHERE conditions = ? AND run <> ?)");
            if (!end)
                return store_->Error();
            Use use(end.get());
            use.Bind(when).Bind(static_cast<std::int64_t>(EndReason::Unlisted)).Bind(info->conditions).Bind(run);
            done = store_->Done(use);
        }
        if (!done)
            return done;
        // The number of rows the update changed, which is also added to the run's ended counter.
        ended = sqlite3_changes64(store_->db);
        return store_->Count(run, 0, 0, ended);
    });
    if (!status)
        return status.Failed();
    return ended;
}

// Sets the finished time outside any savepoint, then reads the counters back. For an unknown run
// the update changes nothing, and the read fails with "holds no run".
Result<RunCounts> PostingBook::FinishRun(BookRunId run, BookTime finished)
{
    Status done;
    {
        const Statement finish = Prepare(store_->db, "UPDATE runs SET finished = ? WHERE id = ?");
        if (!finish)
            return store_->Error();
        Use use(finish.get());
        use.Bind(finished).Bind(run);
        done = store_->Done(use);
    }
    if (!done)
        return done.Failed();
    return Counts(run);
}

namespace {

// Runs `sql` (a statement over runs joined with their conditions, in the column order below) and
// collects the runs.
Result<std::vector<BookRun>> ReadRuns(const PostingBook::Store& store, const char* sql, std::int64_t parameter)
{
    const Statement statement = Prepare(store.db, sql);
    if (!statement)
        return store.Error();
    std::vector<BookRun> runs;
    int rc = SQLITE_OK;
    {
        Use use(statement.get());
        // Bound as parameter 1: either the run id or the limit.
        use.Bind(parameter);
        while ((rc = use.Step()) == SQLITE_ROW) {
            BookRun run;
            run.id = use.Int(0);
            run.conditions = std::string(use.Bytes(1));
            run.complete = use.Int(2) != 0;
            run.started = use.Time(3);
            if (!use.IsNull(4))
                run.finished = use.Time(4);
            // new_postings, listed_again and ended, in that order.
            run.counts = {use.Int(5), use.Int(6), use.Int(7)};
            runs.push_back(std::move(run));
        }
    }
    if (rc != SQLITE_DONE)
        return store.Error();
    return runs;
}

constexpr const char* kRunColumns =
    "SELECT runs.id, conditions.text, runs.complete, runs.started, runs.finished, runs.new_postings, "
    "runs.listed_again, runs.ended FROM runs JOIN conditions ON conditions.id = runs.conditions ";

} // namespace

Result<RunCounts> PostingBook::Counts(BookRunId run)
{
    const std::string sql = std::string(kRunColumns) + "WHERE runs.id = ?";
    auto runs = ReadRuns(*store_, sql.c_str(), run);
    if (!runs)
        return runs.Failed();
    // No row means the run id is unknown.
    if (runs->empty())
        return Fail("the posting book holds no run " + std::to_string(run));
    return runs->front().counts;
}

Result<std::vector<BookRun>> PostingBook::LatestRuns(int count)
{
    // The runs are fetched newest first so that the limit keeps the latest, then reversed so the
    // result runs from oldest to newest. SQLite treats a negative limit as no limit.
    const std::string sql = std::string(kRunColumns) + "ORDER BY runs.id DESC LIMIT ?";
    auto runs = ReadRuns(*store_, sql.c_str(), count);
    if (runs)
        std::reverse(runs->begin(), runs->end());
    return runs;
}

// Hands the selected postings to onPosting in the order they were first seen (row id) and returns
// how many were handed. onPosting returning false stops the walk without error, and the posting
// that stopped it is counted.
Result<std::int64_t> PostingBook::ForEach(const BookSelection& selection,
                                          const std::function<bool(const BookPosting&)>& onPosting)
{
    std::string sql = "SELECT address, row, first_seen, last_listed, last_fetched, ended, end_reason FROM postings ";
    switch (selection.kind) {
    case BookSelection::Kind::All:
        break;
    case BookSelection::Kind::FirstSeenFrom:
        // ?1 is bound only for this kind; the other kinds bind nothing.
        sql += "WHERE first_seen >= ?1 ";
        break;
    case BookSelection::Kind::FirstSeenByLast:
        // The postings whose first run is the run with the highest id, whatever its conditions.
        sql += "WHERE first_run = (SELECT max(id) FROM runs) ";
        break;
    }
    sql += "ORDER BY id";
    const Statement statement = Prepare(store_->db, sql.c_str());
    if (!statement)
        return store_->Error();
    // One BookPosting is reused across rows so its strings keep their capacity; onPosting must
    // copy whatever it keeps.
    BookPosting posting;
    std::int64_t handed = 0;
    int rc = SQLITE_OK;
    bool readable = true;
    {
        Use use(statement.get());
        if (selection.kind == BookSelection::Kind::FirstSeenFrom)
            use.Bind(selection.from);
        while ((rc = use.Step()) == SQLITE_ROW) {
            // The address is assigned before decoding so that the damage message can name it.
            posting.address.assign(use.Bytes(0));
            if (!store_->codec.Decode(use.Bytes(1), posting.values)) {
                readable = false;
                break;
            }
            posting.firstSeen = use.Time(2);
            posting.lastListed = use.Time(3);
            posting.lastFetched = use.Time(4);
            posting.ended = use.IsNull(5) ? std::nullopt : std::optional<BookTime>(use.Time(5));
            // end_reason is read only when ended is set; otherwise it is None.
            posting.endReason = posting.ended ? static_cast<EndReason>(use.Int(6)) : EndReason::None;
            ++handed;
            if (!onPosting(posting)) {
                // An early stop counts as a normal end, not an error.
                rc = SQLITE_DONE;
                break;
            }
        }
    }
    if (!readable)
        return Fail(Wording{"the posting book %1 is damaged: the row of %2 cannot be read",
                            "取得履歴ファイル %1 は壊れています: %2 の行を読めません",
                            {store_->name, posting.address}});
    if (rc != SQLITE_DONE)
        return store_->Error();
    return handed;
}

// Opens a transaction inside which the recording calls' savepoints nest. Their steps become
// durable only at CommitBatch, though each step still undoes itself on failure.
Status PostingBook::BeginBatch()
{
    return store_->Exec("BEGIN");
}

Status PostingBook::CommitBatch()
{
    return store_->Exec("COMMIT");
}

} // namespace tovaro
