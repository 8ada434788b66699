#include "crawl/posting_visit.h"

#include "crawl/page_fetch.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"

namespace tovaro {

void VisitPosting(RunState& state, const RunEnvironment& env, const DetailLink& link)
{
    state.Job.Clear();
    const std::string address = env.BaseUrl + link.path;
    FetchPage(state, env, address);
    if (link.service)
        ReadHwJobDetailPage(state.Buffers.file, state.Job, state.StopRequested, state.Buffers);
    else
        ReadJobDetailPage(state.Buffers.file, state.Job, state.StopRequested, state.Buffers);
    WriteJobRecord(state, address);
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
    if (!state.OutputFile.Write(FormatJobRow(state.Job))) {
        state.OutputError = state.OutputFile.Error();
        return;
    }
    ++state.RowsWritten;
}

} // namespace tovaro
