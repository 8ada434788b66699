#pragma once
// The posting book: an SQLite file that remembers every posting runs have listed, across runs. Per
// posting (keyed by its page address) it keeps the row (the 29 values in UTF-8, as the workbook
// keeps them), when it was first seen, last listed and last fetched, and whether and why it ended;
// per run its conditions, start, end and counts (new, listed again, ended). For each conditions
// text it keeps which run of those conditions last listed each posting, which is what a
// complete-mode run needs to end the postings it no longer lists.
//
// Safety. Every recording call is one transaction, so a kill at any moment leaves a book that opens
// with everything recorded before it. A handle holds the book alone for its life (SQLite's
// exclusive locking mode): a second handle, in this process or another, waits `wait` and is then
// refused as in use; a killed holder's lock goes with its process. While open the book writes ahead
// into NAME-wal (commits without a disk flush, so recording stays far below a millisecond; a power
// cut may lose the last few records but never damages the book); closing folds that back and leaves
// one plain file to copy (after a kill, NAME-wal beside the book holds its last records until the
// next open folds them back, so a book is copied while no run holds it). Recording is idempotent per run and posting: a
// run resumed after a kill (ContinueRun) records the same book, counts included, as an uninterrupted run. A resumed run
// must record a posting in the book before its journal marks the posting done.
//
// A handle is used by one thread at a time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "extract/job_record.h"

namespace tovaro {

// Times in the book: seconds since the epoch (UTC).
using BookTime = std::chrono::sys_seconds;
using BookRunId = std::int64_t;

// The schema version this program writes (PRAGMA user_version); a book of a later version is refused.
inline constexpr int kPostingBookVersion = 1;

enum class EndReason {
    None,     // still listed
    Gone,     // its page answered 404 or 410
    Unlisted, // a complete-mode run of conditions that once listed it listed it no more
};

// Why a book could not be opened. NotABook, Newer and Damaged: the file is not usable as a book
// (a command line exits 66); InUse and CannotOpen: it cannot be used now or there (exits 3).
enum class BookRefusal {
    None,
    NotABook,   // not an SQLite file, or an SQLite file of another kind, or not a regular file
    Newer,      // written by a later version of the program
    Damaged,    // an SQLite book whose pages do not hold together
    InUse,      // another handle holds it (another run), still after the wait
    CannotOpen, // cannot be created, opened for writing, or read (a missing folder, no permission)
};

// What a run counted: postings the book did not hold, postings it held that the run listed again,
// postings that ended during the run.
struct RunCounts {
    std::int64_t newPostings = 0;
    std::int64_t listedAgain = 0;
    std::int64_t ended = 0;
    bool operator==(const RunCounts&) const = default;
};

struct BookRun {
    BookRunId id = 0;
    std::string conditions;
    bool complete = false;
    BookTime started{};
    std::optional<BookTime> finished; // none while unfinished (running, or interrupted)
    RunCounts counts;
};

struct BookPosting {
    std::string address;
    Utf8Row values;
    BookTime firstSeen{};
    BookTime lastListed{};
    BookTime lastFetched{};
    std::optional<BookTime> ended; // none while the posting is live
    EndReason endReason = EndReason::None;
};

// Which postings an export walks (always in first-seen order, ended ones included).
struct BookSelection {
    enum class Kind {
        All,
        FirstSeenFrom,   // first seen at or after `from`
        FirstSeenByLast, // first seen by the book's latest run
    };
    Kind kind = Kind::All;
    BookTime from{};
};

struct BookOpenOptions {
    // How long a handle waits for the book when another holds it, before refusing it as in use.
    std::chrono::milliseconds wait{2000};
};

class PostingBook;

// The outcome of opening a book: the handle, or why there is none.
struct BookOpening {
    std::unique_ptr<PostingBook> book;
    BookRefusal refusal = BookRefusal::None;
    Failure failure; // the reason, naming the file, when refused

    explicit operator bool() const { return book != nullptr; }
};

class PostingBook {
public:
    // Opens the book at `path` (UTF-8 on every system), creating a new one where there is no file
    // or an empty one. Checks every page of an existing book (PRAGMA quick_check); never rebuilds
    // or changes a file it refuses.
    static BookOpening Open(const std::filesystem::path& path, const BookOpenOptions& options = {});

    // Closes the book, folding its write-ahead file back into the one file.
    ~PostingBook();
    PostingBook(const PostingBook&) = delete;
    PostingBook& operator=(const PostingBook&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // A new run of `conditions` (the text that identifies a run's conditions; equal texts, same
    // conditions). `complete`: the run is in complete mode (only such a run ends unlisted postings).
    Result<BookRunId> BeginRun(const std::string& conditions, BookTime started, bool complete);
    // The run a resumed run goes on with: the latest unfinished run of `conditions`, or a new one
    // when there is none.
    Result<BookRunId> ContinueRun(const std::string& conditions, BookTime started, bool complete);

    // Whether the book holds the posting at `address` (ended or not).
    Result<bool> Holds(std::string_view address);

    // The run listed a posting the book holds and did not fetch it: listed again. Fails when the
    // book does not hold it.
    Status RecordListed(BookRunId run, std::string_view address, BookTime when);
    // The run fetched the posting: new when the book did not hold it, else listed again; the row is
    // replaced with `values`. A posting listed again is live again.
    Status RecordFetched(BookRunId run, std::string_view address, const Utf8Row& values, BookTime when);
    // The posting's page answered 404 or 410 (`reason` Gone): the posting ends. False when the book
    // does not hold it (nothing is recorded) or it had ended already.
    Result<bool> RecordEnded(BookRunId run, std::string_view address, BookTime when, EndReason reason);
    // Ends the postings that earlier runs of the run's conditions listed and this run did not; only
    // for a complete-mode run that walked every search to its end (otherwise nothing is ended).
    // Returns how many ended.
    Result<std::int64_t> EndUnlisted(BookRunId run, BookTime when);
    // The run ended (for any reason); returns its counts.
    Result<RunCounts> FinishRun(BookRunId run, BookTime finished);

    Result<RunCounts> Counts(BookRunId run);
    // The latest `count` runs, oldest first.
    Result<std::vector<BookRun>> LatestRuns(int count);

    // Hands each selected posting to `onPosting` in first-seen order until it returns false,
    // streaming (one posting in memory at a time; the object passed is reused). Returns how many
    // were handed over.
    Result<std::int64_t> ForEach(const BookSelection& selection,
                                 const std::function<bool(const BookPosting&)>& onPosting);

    // Makes the recording calls up to CommitBatch one transaction, for loading many postings at once
    // (a kill loses the whole batch). Each call stays atomic on its own within the batch.
    Status BeginBatch();
    Status CommitBatch();

    struct Store; // the open database and its prepared statements

private:
    PostingBook(std::filesystem::path path, std::unique_ptr<Store> store);
    std::filesystem::path path_;
    std::unique_ptr<Store> store_;
};

} // namespace tovaro
