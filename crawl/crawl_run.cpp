#include "crawl/crawl_run.h"

#include "common/download.h"
#include "common/sjis_text.h"
#include "crawl/posting_visit.h"
#include "crawl/result_list.h"
#include "crawl/search_address.h"

namespace tovaro {

namespace {

constexpr std::size_t kStatusCaptionBytes = 65;

// The point a resumed run goes on from; none for a fresh run.
std::optional<ResumePoint> ResumeFrom(const RunEnvironment& env)
{
    return env.resume ? env.resume->last : std::nullopt;
}

// The counts of the run that a search's entry in the report is the difference of.
struct SearchCounts {
    int visited, rows, failed, skipped, downloads;
};

SearchCounts CountsNow(const RunState& state)
{
    return {state.postingsVisited, state.result.rowsWritten, static_cast<int>(state.result.failedPages.size()),
            state.result.skippedKnown + state.result.skippedDuplicates, state.result.downloadsTried};
}

// The result list of one search, with its entry for the report.
void CrawlCounted(RunState& state, const RunEnvironment& env, RunHost& host, const std::string& searchPath)
{
    const SearchCounts before = CountsNow(state);
    CrawlResultList(state, env, host, searchPath);
    const SearchCounts after = CountsNow(state);
    state.result.tally.searches.push_back({state.conditionText, env.baseUrl + "/" + searchPath, state.listTotal,
                                           state.listLinks, after.visited - before.visited, after.rows - before.rows,
                                           after.failed - before.failed, after.skipped - before.skipped});
    if (!state.Ending()) {
        ++state.searchesFinished;
        state.downloadsOfFinishedSearches += after.downloads - before.downloads;
    }
}

// One search: its start recorded in the journal, then its result list.
void RunOneSearch(RunState& state, const RunEnvironment& env, RunHost& host, const std::string& searchPath)
{
    ++state.progressDone;
    host.RunOnUiThread([&] { host.StepProgress(state.progressDone, state.progressMax, state.conditionText); });
    const auto resume = ResumeFrom(env);
    state.skipVisits = resume && resume->search == state.searchNumber ? resume->visited : 0;
    if (state.skipVisits == 0)
        RecordProgress(state, 0);
    if (!state.Ending())
        CrawlCounted(state, env, host, searchPath);
}

// One search per place and category, in snapshot order, until the end or a stop request. A resumed
// run passes over the searches that its earlier part finished.
void RunSearches(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    if (snapshot.categories.empty() || state.Ending())
        return;
    const std::string optionPart = BuildOptionPart(snapshot);
    ReferenceDatabase db;
    db.OpenReferenceDatabase(env.appDir);
    state.progressMax = static_cast<int>(snapshot.categories.size() * snapshot.places.size());
    host.RunOnUiThread([&] { host.InitProgress(state.progressMax); });
    const int firstSearch = ResumeFrom(env) ? ResumeFrom(env)->search : 0;
    for (const auto& place : snapshot.places) {
        if (state.searchNumber + static_cast<int>(snapshot.categories.size()) <= firstSearch) {
            state.searchNumber += static_cast<int>(snapshot.categories.size());
            state.progressDone += static_cast<int>(snapshot.categories.size());
            continue;
        }
        const std::string areaPath = LookupAreaPath(snapshot, place, db);
        for (const auto& category : snapshot.categories) {
            if (state.searchNumber >= firstSearch) {
                state.conditionText = BuildConditionText(snapshot, place, category);
                RunOneSearch(state, env, host, SearchPath(areaPath, category.code, optionPart));
            } else {
                ++state.progressDone;
            }
            ++state.searchNumber;
            if (state.Ending())
                return;
        }
    }
    state.completed = true;
}

// Opens the output file and its journal: afresh (header written, new journal), or where the
// journal of an earlier run of these conditions says it stopped.
Status OpenOutput(RunState& state, const RunEnvironment& env, const std::string& conditions)
{
    if (Status usable = CheckOutputFile(env.outputPath, env.appDir); !usable)
        return usable;
    const auto resume = ResumeFrom(env);
    if (resume) {
        if (Status opened = state.outputFile.OpenToContinue(env.outputPath, resume->csvBytes); !opened)
            return opened;
        state.result.rowsWritten = resume->rows;
        // Each posting once counts the postings of the run's earlier part too.
        if (env.options.unique) {
            if (Status read = ReadKnownPostings(env.outputPath, state.written); !read)
                return read;
        }
        return state.journal.Continue(JournalPath(env.outputPath), env.resume->wholeBytes);
    }
    if (Status opened = state.outputFile.Open(env.outputPath); !opened)
        return opened;
    if (Status written = state.outputFile.Write(CsvHeaderLine()); !written)
        return written;
    return state.journal.Create(JournalPath(env.outputPath), conditions);
}

// The output file around the searches, closed at the end whatever happened. The journal goes once
// the searches have all been made; it stays when the run ended early, so that it can go on.
void RunSearch(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    if (Status opened = OpenOutput(state, env, RunConditions(snapshot, env.baseUrl, env.options)); !opened) {
        state.result.outputError = opened.Error();
        (void)state.outputFile.Close(); // the open's failure is the one to tell
        return;
    }
    state.result.outputOpened = true;
    RunSearches(state, snapshot, env, host);
    if (const Status closed = state.outputFile.Close(); !closed && state.result.outputError.empty())
        state.result.outputError = closed.Error();
    if (state.completed && state.result.outputError.empty())
        state.journal.Remove();
    // The last download's pause still holds, so that a run started right after this one keeps it.
    if (env.downloader)
        env.downloader->PauseAfterDownload(state.stopRequested);
}

} // namespace

void RunWorker(const SearchSnapshot& snapshot, const RunEnvironment& given, const StopRequest& stop, RunHost& host)
{
    // Page addresses are the base address followed by a path that begins with "/".
    RunEnvironment env = given;
    while (!env.baseUrl.empty() && env.baseUrl.back() == '/')
        env.baseUrl.pop_back();
    RunState state(stop.Flag());
    RunResult& result = state.result;
    result.began = std::chrono::system_clock::now();
    RunSearch(state, snapshot, env, host);
    result.ended = std::chrono::system_clock::now();
    // The outcome is decided on the UI thread, so a stop that the host asked for before this call
    // counts, as it would have had it come a page earlier.
    host.RunOnUiThread([&] {
        result.outcome = DecideOutcome(result, stop.Reason());
        host.FinishRun(result);
    });
}

std::string StatusText(const std::string& conditionText, int listDone, int listTotal)
{
    std::string caption = conditionText;
    if (caption.size() > kStatusCaptionBytes)
        caption = caption.substr(0, kStatusCaptionBytes) + "...";
    static const std::string fetching = Utf8ToSjis("  取得中... （");
    static const std::string items = Utf8ToSjis("件）");
    return caption + fetching + std::to_string(listDone) + "/" + std::to_string(listTotal) + items;
}

std::string LookupAreaPath(const SearchSnapshot& snapshot, const SearchSnapshot::Place& place, ReferenceDatabase& db)
{
    if (snapshot.prefecture == 0) {
        const auto row = db.ReadPrefecturePart(place.index);
        return row.Ok() && *row ? (*row)->areaCtgr + "/jlist/" + (*row)->areaAlpha + "/" : std::string();
    }
    const auto row = db.ReadCityPart(snapshot.prefecture, Trim(place.text));
    return row.Ok() && *row ? (*row)->areaCtgr + "/jlist/" + (*row)->areaAlpha + "/" + (*row)->cityAlpha + "/"
                            : std::string();
}

} // namespace tovaro
