#include "crawl/posting_visit.h"

#include <functional>

#include "crawl/page_fetch.h"
#include "crawl/page_identity.h"
#include "crawl/workbook_output.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"

namespace tovaro {

Visit VisitPosting(RunState& state, const RunEnvironment& env, const DetailLink& link)
{
    state.job.Clear();
    const std::string address = env.baseUrl + link.path;
    const FetchedPage page = FetchPage(state, env, address, PageKind::Posting,
                                       [&](std::string_view body) { return AnotherPostingsPage(body, link.path); });
    ++state.postingsVisited;
    if (!page.Ok()) {
        ReleaseLargePageBuffers(state.buffers);
        // Each posting once: a removed posting that a later search lists again is not asked for again.
        if (page.removed && (env.options.unique || env.options.complete))
            state.written.Add(address);
        return page.removed ? Visit::Removed : Visit::NotWritten;
    }
    if (link.service)
        ReadHwJobDetailPage(state.buffers.file, state.job, state.stopRequested, state.buffers);
    else
        ReadJobDetailPage(state.buffers.file, state.job, state.stopRequested, state.buffers);
    // A stop may have cut the reading short: such a row would not be the posting.
    if (state.stopRequested) {
        state.result.failedPages.push_back({address, std::string(kStoppedReason), state.searchNumber});
        ReleaseLargePageBuffers(state.buffers);
        return Visit::NotWritten;
    }
    // A page read whole tells whether the reader still understands the site's pages.
    if (link.service)
        TallyReadPage(state.result.tally.servicePages, kHwJobDetailColumns, state.job);
    else
        TallyReadPage(state.result.tally.ordinaryPages, kJobDetailColumns, state.job);
    const int rowsBefore = state.result.rowsWritten;
    WriteJobRecord(state, address, link.service);
    const bool written = state.result.rowsWritten > rowsBefore;
    // A workbook keeps those characters: only a CSV's are worth a warning.
    if (written && !state.workbook && !state.buffers.file.empty() && !state.buffers.page.Unconvertible().empty())
        TallyUnconvertible(state.result.tally, state.buffers.page, state.buffers.file, state.job, address);
    if (written && (env.options.unique || env.options.complete))
        state.written.Add(address);
    ReleaseLargePageBuffers(state.buffers);
    return written ? Visit::Written : Visit::NotWritten;
}

namespace {

ResumePoint PointNow(const RunState& state)
{
    return {state.outputFile.Length(), state.result.rowsWritten, state.outputFile.Crc()};
}

// The journal's record, with what the run counted since the one before, once the CSV's rows have
// reached the disk; a failure ends the run.
void Record(RunState& state, const std::function<Status(const std::string& tally)>& record)
{
    if (!state.result.outputError.empty() || !state.journal.IsOpen())
        return;
    if (const Status synced = state.outputFile.Sync(); !synced) {
        state.result.outputError = synced.Error();
        return;
    }
    const std::string tally = TallyTokens(state.result, SearchSoFar(state), state.journaled,
                                          std::chrono::system_clock::now());
    if (const Status recorded = record(tally); !recorded)
        state.result.outputError = recorded.Error();
}

} // namespace

SearchCounts CountsNow(const RunState& state)
{
    return {state.postingsVisited, state.result.rowsWritten, static_cast<int>(state.result.failedPages.size()),
            state.result.skippedKnown + state.result.skippedDuplicates,
            state.result.downloadsTried - state.result.retries};
}

SearchTally SearchSoFar(const RunState& state)
{
    SearchTally s = state.search;
    const SearchCounts now = CountsNow(state);
    s.visited = now.visited - state.searchStart.visited;
    s.rows = now.rows - state.searchStart.rows;
    s.failed = now.failed - state.searchStart.failed;
    s.skipped = now.skipped - state.searchStart.skipped;
    // Until the narrower searches start, the list in hand is the search's own.
    if (s.splits == 0) {
        s.total = state.listTotal;
        s.links = state.listLinks;
    }
    s.reached = s.complete ? static_cast<int>(state.reached.size()) : state.listDone;
    return s;
}

void RecordDone(RunState& state, const std::string& path)
{
    Record(state, [&](const std::string& tally) {
        return state.journal.RecordDone(state.searchNumber, path, PointNow(state), tally);
    });
}

void RecordSearchEnd(RunState& state, bool whole)
{
    Record(state, [&](const std::string& tally) {
        return whole ? state.journal.RecordFinished(state.searchNumber, PointNow(state), tally)
                     : state.journal.RecordTally(state.searchNumber, PointNow(state), tally);
    });
}

namespace {

// A workbook's row: the record's values in UTF-8 with the characters the CSV turns into "?" kept,
// found by reading the page again with marks in their place.
RowValues WorkbookRow(RunState& state, std::string_view pageAddress, bool servicePage)
{
    const PageTokens& page = state.buffers.page;
    if (page.Unconvertible().empty() || state.buffers.file.empty())
        return KeptRowValues(state.job);
    PageBuffers markedBuffers;
    markedBuffers.page.MarkUnconvertible();
    JobRecord marked;
    if (servicePage)
        ReadHwJobDetailPage(state.buffers.file, marked, state.stopRequested, markedBuffers);
    else
        ReadJobDetailPage(state.buffers.file, marked, state.stopRequested, markedBuffers);
    CompleteJobRecord(marked, state.conditionText, pageAddress);
    return KeptRowValues(state.job, marked, markedBuffers.page.Unconvertible(), state.buffers.file);
}

} // namespace

void WriteJobRecord(RunState& state, std::string_view pageAddress, bool servicePage)
{
    CompleteJobRecord(state.job, state.conditionText, pageAddress);
    std::bitset<kJobColumnCount> filled;
    // A workbook and the posting book keep the row's characters that the CSV cannot hold.
    RowValues kept;
    if (state.workbook || state.book.keepRow)
        kept = WorkbookRow(state, pageAddress, servicePage);
    if (state.book.keepRow)
        state.book.row.fields = kept;
    const std::string line = state.workbook ? FormatValuesLine(kept, filled) : FormatJobRow(state.job, filled);
    if (const Status written = state.outputFile.Write(line); !written) {
        state.result.outputError = written.Error();
        return;
    }
    ++state.result.rowsWritten;
    TallyRow(state.result.tally, filled);
}

} // namespace tovaro
