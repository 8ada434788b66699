#include "crawl/book_recording.h"

#include <chrono>

#include "crawl/run_state.h"

namespace tovaro {

namespace {

BookTime Now()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// A failure of the book ends the run as a failure of its output does: what the book says must be
// what the run did.
void Failed(RunState& state, const Failure& failure)
{
    if (state.result.outputError.empty())
        state.result.outputError = "the posting book: " + failure.error;
}

bool Recording(const RunState& state, const RunEnvironment& env)
{
    return env.book != nullptr && state.book.run != 0;
}

// The conditions a run is known by in the book: --only-new changes what the run fetches, not what it
// lists, so an --only-new run and a full one of the same search are runs of the same conditions.
std::string BookConditions(std::string conditions)
{
    constexpr std::string_view onlyNew = ";only-new=1";
    if (conditions.ends_with(onlyNew))
        conditions.resize(conditions.size() - onlyNew.size());
    return conditions;
}

} // namespace

void BeginBookRun(RunState& state, const RunEnvironment& env, const std::string& conditions)
{
    if (env.book == nullptr || state.book.run != 0)
        return;
    const std::string known = BookConditions(conditions);
    const Result<BookRunId> run = env.resume ? env.book->ContinueRun(known, Now(), env.options.complete)
                                             : env.book->BeginRun(known, Now(), env.options.complete);
    if (!run) {
        Failed(state, run.Failed());
        return;
    }
    state.book.run = *run;
    state.book.keepRow = true;
}

bool ListedAgainOnly(RunState& state, const RunEnvironment& env, const std::string& address)
{
    if (!env.options.onlyNew || !Recording(state, env))
        return false;
    const Result<bool> holds = env.book->Holds(address);
    if (!holds) {
        Failed(state, holds.Failed());
        return false;
    }
    if (!*holds)
        return false;
    if (const Status listed = env.book->RecordListed(state.book.run, address, Now()); !listed)
        Failed(state, listed.Failed());
    return true;
}

void RecordInBook(RunState& state, const RunEnvironment& env, const std::string& address, BookEvent event)
{
    if (!Recording(state, env))
        return;
    Status recorded;
    if (event == BookEvent::Written) {
        recorded = env.book->RecordFetched(state.book.run, address, state.book.row, Now());
    } else if (event == BookEvent::Removed) {
        if (const Result<bool> ended = env.book->RecordEnded(state.book.run, address, Now(), EndReason::Gone); !ended)
            recorded = ended.Failed();
    } else {
        const Result<bool> holds = env.book->Holds(address);
        if (!holds)
            recorded = holds.Failed();
        else if (*holds)
            recorded = env.book->RecordListed(state.book.run, address, Now());
    }
    if (!recorded)
        Failed(state, recorded.Failed());
}

void EndBookRun(RunState& state, const RunEnvironment& env)
{
    if (!Recording(state, env))
        return;
    const bool whole = state.completed && state.result.failedPages.empty() && state.result.outputError.empty() &&
                       !state.stopRequested;
    if (whole && env.options.complete) {
        if (const Result<std::int64_t> ended = env.book->EndUnlisted(state.book.run, Now()); !ended)
            Failed(state, ended.Failed());
    }
    const Result<RunCounts> counts = !state.result.journalKept ? env.book->FinishRun(state.book.run, Now())
                                                               : env.book->Counts(state.book.run);
    if (!counts) {
        Failed(state, counts.Failed());
        return;
    }
    state.result.bookCounts = *counts;
    // The latest runs for the report's chart; a book that cannot list them leaves the chart out.
    if (Result<std::vector<BookRun>> runs = env.book->LatestRuns(kReportedBookRuns))
        state.result.bookRuns = std::move(*runs);
}

} // namespace tovaro
