#include "crawl/posting_visit.h"

#include <functional>

#include "crawl/page_fetch.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"

namespace tovaro {

Visit VisitPosting(RunState& state, const RunEnvironment& env, const DetailLink& link)
{
    state.job.Clear();
    const std::string address = env.baseUrl + link.path;
    const FetchedPage page = FetchPage(state, env, address, PageKind::Posting);
    ++state.postingsVisited;
    if (!page.Ok()) {
        ReleaseLargePageBuffers(state.buffers);
        return page.removed ? Visit::Removed : Visit::NotWritten;
    }
    if (link.service)
        ReadHwJobDetailPage(state.buffers.file, state.job, state.stopRequested, state.buffers);
    else
        ReadJobDetailPage(state.buffers.file, state.job, state.stopRequested, state.buffers);
    // A stop may have cut the reading short: such a row would not be the posting.
    if (state.stopRequested) {
        state.result.failedPages.push_back({address, std::string(kStoppedReason)});
        ReleaseLargePageBuffers(state.buffers);
        return Visit::NotWritten;
    }
    // A page read whole tells whether the reader still understands the site's pages.
    if (link.service)
        TallyReadPage(state.result.tally.servicePages, kHwJobDetailColumns, state.job);
    else
        TallyReadPage(state.result.tally.ordinaryPages, kJobDetailColumns, state.job);
    const int rowsBefore = state.result.rowsWritten;
    WriteJobRecord(state, address);
    const bool written = state.result.rowsWritten > rowsBefore;
    if (written && !state.buffers.file.empty() && !state.buffers.page.Unconvertible().empty())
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

// The journal's record once the CSV's rows have reached the disk; a failure ends the run.
void Record(RunState& state, const std::function<Status()>& record)
{
    if (!state.result.outputError.empty() || !state.journal.IsOpen())
        return;
    if (const Status synced = state.outputFile.Sync(); !synced) {
        state.result.outputError = synced.Error();
        return;
    }
    if (const Status recorded = record(); !recorded)
        state.result.outputError = recorded.Error();
}

} // namespace

void RecordDone(RunState& state, const std::string& path)
{
    Record(state, [&] { return state.journal.RecordDone(state.searchNumber, path, PointNow(state)); });
}

void RecordSearchFinished(RunState& state)
{
    Record(state, [&] { return state.journal.RecordFinished(state.searchNumber, PointNow(state)); });
}

void WriteJobRecord(RunState& state, std::string_view pageAddress)
{
    CompleteJobRecord(state.job, state.conditionText, pageAddress);
    std::bitset<kJobColumnCount> filled;
    if (const Status written = state.outputFile.Write(FormatJobRow(state.job, filled)); !written) {
        state.result.outputError = written.Error();
        return;
    }
    ++state.result.rowsWritten;
    TallyRow(state.result.tally, filled);
}

} // namespace tovaro
