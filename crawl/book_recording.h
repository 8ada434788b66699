#pragma once
// A run's recording in the posting book (--book): every posting the run lists, as it deals with it,
// before the journal marks it done, so that a run resumed after a kill records the same book as an
// uninterrupted run. Without a book every call here does nothing.

#include <cstdint>
#include <string>

#include "extract/job_record.h"
#include "leads/posting_book.h"

namespace tovaro {

struct RunState;
struct RunEnvironment;

// How many of the book's latest runs a run's report charts.
inline constexpr int kReportedBookRuns = 10;

// The run's part of the book while it runs.
struct BookProgress {
    BookRunId run = 0;    // 0: no run begun in the book (no book, or the output not opened yet)
    bool keepRow = false; // a posting written keeps its UTF-8 row in `row` for the book
    Utf8Row row;          // the row of the posting last written
};

// Begins the run in the book (a resumed run goes on with its unfinished run); a failure ends the run.
void BeginBookRun(RunState& state, const RunEnvironment& env, const std::string& conditions);

// With --only-new: whether the book holds the posting at `address`, so that the run records it as
// listed again instead of fetching it (done then). False without --only-new.
bool ListedAgainOnly(RunState& state, const RunEnvironment& env, const std::string& address);

// What the run did with a listed posting: fetched it with its row (`written`), found it removed
// (404, 410), or left it out unfetched (recorded as listed again when the book holds it).
enum class BookEvent { Written, Removed, LeftOut };
void RecordInBook(RunState& state, const RunEnvironment& env, const std::string& address, BookEvent event);

// The run's end in the book: a complete-mode run that walked every search whole ends the postings
// it no longer lists; a run that is over (its journal gone) is finished. The run's counts go to the
// result.
void EndBookRun(RunState& state, const RunEnvironment& env);

} // namespace tovaro
