#include "crawl/posting_visit.h"

#include "crawl/page_fetch.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"

namespace tovaro {

void VisitPosting(RunState& state, const RunEnvironment& env, const DetailLink& link)
{
    state.job.Clear();
    const std::string address = env.baseUrl + link.path;
    const bool fetched = FetchPage(state, env, address).Ok();
    ++state.postingsVisited;
    if (link.service)
        ReadHwJobDetailPage(state.buffers.file, state.job, state.stopRequested, state.buffers);
    else
        ReadJobDetailPage(state.buffers.file, state.job, state.stopRequested, state.buffers);
    // A page read whole tells whether the reader still understands the site's pages.
    if (fetched && !state.stopRequested) {
        if (link.service)
            TallyReadPage(state.result.tally.servicePages, kHwJobDetailColumns, state.job);
        else
            TallyReadPage(state.result.tally.ordinaryPages, kJobDetailColumns, state.job);
    }
    const int rowsBefore = state.result.rowsWritten;
    WriteJobRecord(state, address);
    // The page tokens are this page's only when something arrived (an empty page is not cut).
    if (state.result.rowsWritten > rowsBefore && !state.buffers.file.empty() &&
        !state.buffers.page.Unconvertible().empty())
        TallyUnconvertible(state.result.tally, state.buffers.page, state.buffers.file, state.job, address);
    if (env.options.unique)
        state.written.Add(address);
    ReleaseLargePageBuffers(state.buffers);
}

void RecordProgress(RunState& state, int visited)
{
    // While pages fail one after the other the journal waits: should the site have stopped answering,
    // a resumed run goes back to before the first of them and fetches them again.
    // A row read after a stop request may have been cut short: it is not recorded either, so that a
    // resumed run reads that posting again whole.
    if (!state.result.outputError.empty() || state.failedInARow > 0 || state.stopRequested)
        return;
    if (const Status synced = state.outputFile.Sync(); !synced) {
        state.result.outputError = synced.Error();
        return;
    }
    const Status recorded = state.journal.Record(
        {state.searchNumber, visited, state.outputFile.Length(), state.result.rowsWritten});
    if (!recorded)
        state.result.outputError = recorded.Error();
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
