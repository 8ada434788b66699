#include "crawl/posting_visit.h"

#include "crawl/page_fetch.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"

namespace tovaro {

void VisitPosting(RunState& state, const RunEnvironment& env, const DetailLink& link)
{
    state.Job.Clear();
    const std::string address = env.BaseUrl + link.path;
    const bool fetched = FetchPage(state, env, address).empty();
    ++state.PostingsVisited;
    if (link.service)
        ReadHwJobDetailPage(state.Buffers.file, state.Job, state.StopRequested, state.Buffers);
    else
        ReadJobDetailPage(state.Buffers.file, state.Job, state.StopRequested, state.Buffers);
    // A page read whole tells whether the reader still understands the site's pages.
    if (fetched && !state.StopRequested) {
        if (link.service)
            TallyReadPage(state.Tally.servicePages, kHwJobDetailColumns, state.Job);
        else
            TallyReadPage(state.Tally.ordinaryPages, kJobDetailColumns, state.Job);
    }
    const int rowsBefore = state.RowsWritten;
    WriteJobRecord(state, address);
    // The page tokens are this page's only when something arrived (an empty page is not cut).
    if (state.RowsWritten > rowsBefore && !state.Buffers.file.empty() && !state.Buffers.page.Unconvertible().empty())
        TallyUnconvertible(state.Tally, state.Buffers.page, state.Buffers.file, state.Job, address);
    if (env.Options.unique)
        state.Written.Add(address);
    ReleaseLargePageBuffers(state.Buffers);
}

void RecordProgress(RunState& state, int visited)
{
    // While pages fail one after the other the journal waits: should the site have stopped answering,
    // a resumed run goes back to before the first of them and fetches them again.
    // A row read after a stop request may have been cut short: it is not recorded either, so that a
    // resumed run reads that posting again whole.
    if (!state.OutputError.empty() || state.FailedInARow > 0 || state.StopRequested)
        return;
    if (!state.OutputFile.Sync()) {
        state.OutputError = state.OutputFile.Error();
        return;
    }
    const Status recorded = state.Journal.Record(
        {state.SearchNumber, visited, state.OutputFile.Length(), state.RowsWritten});
    if (!recorded)
        state.OutputError = recorded.Error();
}

void WriteJobRecord(RunState& state, std::string_view pageAddress)
{
    CompleteJobRecord(state.Job, state.ConditionText, pageAddress);
    std::bitset<kJobColumnCount> filled;
    if (!state.OutputFile.Write(FormatJobRow(state.Job, filled))) {
        state.OutputError = state.OutputFile.Error();
        return;
    }
    ++state.RowsWritten;
    TallyRow(state.Tally, filled);
}

} // namespace tovaro
