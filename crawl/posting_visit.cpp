#include "crawl/posting_visit.h"

#include <functional>
#include <optional>

#include "crawl/page_fetch.h"
#include "crawl/page_identity.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"
#include "output/workbook_sink.h"

namespace tovaro {

void CompleteJobRecord(JobRecord& job, const SjisText& caption, std::string_view pageAddress)
{
    const std::string_view conditionText = caption.Bytes();
    const std::size_t colon = FindText(conditionText, ":");
    if (colon != std::string_view::npos) {
        job[Col::Area] = SjisText(Trim(conditionText.substr(0, colon)));
        job[Col::Category] = SjisText(Trim(conditionText.substr(colon + 1)));
    }
    const SjisText& dedicated = job[Col::DedicatedPhone];
    if (job[Col::CompanyPhone].empty() && !dedicated.empty()) {
        const std::string_view prefix = Head(dedicated.Bytes(), 3);
        if (prefix != "050" && prefix != "070" && prefix != "080" && prefix != "090")
            job[Col::CompanyPhone] = dedicated;
    }
    job[Col::PageUrl] = SjisText(pageAddress); // an address is ASCII, the same in both encodings
}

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
        state.result.failedPages.push_back(
            {address, std::string(kStoppedReason), state.searchNumber, DownloadFailure::Stopped});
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
    // Only an output that turns those characters into "?" is worth a warning.
    if (written && !state.output->KeepsEveryCharacter() && !state.buffers.file.empty() &&
        !state.buffers.page.Unconvertible().empty())
        TallyUnconvertible(state.result.tally, state.buffers.page, state.buffers.file, state.job, address);
    if (written && (env.options.unique || env.options.complete))
        state.written.Add(address);
    ReleaseLargePageBuffers(state.buffers);
    return written ? Visit::Written : Visit::NotWritten;
}

namespace {

ResumePoint PointNow(const RunState& state)
{
    return {state.output->Length(), state.result.rowsWritten, state.output->Crc()};
}

// The journal's record, with what the run counted since the one before, once the CSV's rows have
// reached the disk; a failure ends the run.
void Record(RunState& state, const std::function<Status(const std::string& tally)>& record)
{
    if (!state.result.outputError.empty() || !state.journal.IsOpen())
        return;
    if (const Status synced = state.output->Sync(); !synced) {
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

// The page just read again with marks for the characters that have no Shift-JIS form, completed
// like the run's record.
MarkedReading ReadMarked(RunState& state, std::string_view pageAddress, bool servicePage)
{
    PageBuffers markedBuffers;
    markedBuffers.page.MarkUnconvertible();
    MarkedReading marked;
    if (servicePage)
        ReadHwJobDetailPage(state.buffers.file, marked.record, state.stopRequested, markedBuffers);
    else
        ReadJobDetailPage(state.buffers.file, marked.record, state.stopRequested, markedBuffers);
    CompleteJobRecord(marked.record, state.conditionText, pageAddress);
    marked.misses = markedBuffers.page.Unconvertible();
    return marked;
}

} // namespace

void WriteJobRecord(RunState& state, std::string_view pageAddress, bool servicePage)
{
    CompleteJobRecord(state.job, state.conditionText, pageAddress);
    const bool unconvertible = !state.buffers.page.Unconvertible().empty() && !state.buffers.file.empty();
    // The page is read again at most once, though both the book and the output may ask for it.
    std::optional<MarkedReading> marked;
    const auto readMarkedOnce = [&] {
        if (!marked)
            marked = ReadMarked(state, pageAddress, servicePage);
        return *marked;
    };
    const PostingRow row{state.job, unconvertible ? std::string_view(state.buffers.file) : std::string_view(),
                         readMarkedOnce};
    std::bitset<kJobColumnCount> filled;
    // The posting book keeps the row as a workbook does, every character.
    if (state.book.keepRow)
        state.book.row.fields = KeptRowValues(row);
    if (const Status written = state.output->Write(row, filled); !written) {
        state.result.outputError = written.Error();
        return;
    }
    ++state.result.rowsWritten;
    TallyRow(state.result.tally, filled);
}

} // namespace tovaro
