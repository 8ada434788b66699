#include "crawl/crawl_run.h"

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
    return env.Resume ? env.Resume->last : std::nullopt;
}

// The counts of the run that a search's entry in the report is the difference of.
struct SearchCounts {
    int visited, rows, failed, skipped, downloads;
};

SearchCounts CountsNow(const RunState& state)
{
    return {state.PostingsVisited, state.RowsWritten, static_cast<int>(state.FailedPages.size()),
            state.SkippedKnown + state.SkippedDuplicates, state.DownloadsTried};
}

// The result list of one search, with its entry for the report.
void CrawlCounted(RunState& state, const RunEnvironment& env, RunHost& host, const std::string& searchPath)
{
    const SearchCounts before = CountsNow(state);
    CrawlResultList(state, env, host, searchPath);
    const SearchCounts after = CountsNow(state);
    state.Tally.searches.push_back({state.ConditionText, env.BaseUrl + "/" + searchPath, state.ListTotal,
                                    state.ListLinks, after.visited - before.visited, after.rows - before.rows,
                                    after.failed - before.failed, after.skipped - before.skipped});
    if (!state.Ending()) {
        ++state.SearchesFinished;
        state.DownloadsOfFinishedSearches += after.downloads - before.downloads;
    }
}

// One search: its start recorded in the journal, then its result list.
void RunOneSearch(RunState& state, const RunEnvironment& env, RunHost& host, const std::string& searchPath)
{
    ++state.ProgressDone;
    host.RunOnUiThread([&] { host.StepProgress(state.ProgressDone, state.ProgressMax, state.ConditionText); });
    const auto resume = ResumeFrom(env);
    state.SkipVisits = resume && resume->search == state.SearchNumber ? resume->visited : 0;
    if (state.SkipVisits == 0)
        RecordProgress(state, 0);
    if (!state.Ending())
        CrawlCounted(state, env, host, searchPath);
}

// One search per place and category, in snapshot order, until the end or a stop request. A resumed
// run passes over the searches that its earlier part finished.
void RunSearches(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    if (snapshot.Categories.empty() || state.Ending())
        return;
    const std::string optionPart = BuildOptionPart(snapshot);
    ReferenceDatabase db;
    db.OpenReferenceDatabase(env.AppDir);
    state.ProgressMax = static_cast<int>(snapshot.Categories.size() * snapshot.Places.size());
    host.RunOnUiThread([&] { host.InitProgress(state.ProgressMax); });
    const int firstSearch = ResumeFrom(env) ? ResumeFrom(env)->search : 0;
    for (const auto& place : snapshot.Places) {
        if (state.SearchNumber + static_cast<int>(snapshot.Categories.size()) <= firstSearch) {
            state.SearchNumber += static_cast<int>(snapshot.Categories.size());
            state.ProgressDone += static_cast<int>(snapshot.Categories.size());
            continue;
        }
        const std::string areaPath = LookupAreaPath(snapshot, place, db);
        for (const auto& category : snapshot.Categories) {
            if (state.SearchNumber >= firstSearch) {
                state.ConditionText = BuildConditionText(snapshot, place, category);
                RunOneSearch(state, env, host, SearchPath(areaPath, category.code, optionPart));
            } else {
                ++state.ProgressDone;
            }
            ++state.SearchNumber;
            if (state.Ending())
                return;
        }
    }
    state.Completed = true;
}

// Opens the output file and its journal: afresh (header written, new journal), or where the
// journal of an earlier run of these conditions says it stopped.
Status OpenOutput(RunState& state, const RunEnvironment& env, const std::string& conditions)
{
    if (Status usable = CheckOutputFile(env.OutputPath, env.AppDir); !usable)
        return usable;
    const auto resume = ResumeFrom(env);
    if (resume) {
        if (Status opened = state.OutputFile.OpenToContinue(env.OutputPath, resume->csvBytes); !opened)
            return opened;
        state.RowsWritten = resume->rows;
        // Each posting once counts the postings of the run's earlier part too.
        if (env.Options.unique) {
            if (Status read = ReadKnownPostings(env.OutputPath, state.Written); !read)
                return read;
        }
        return state.Journal.Continue(JournalPath(env.OutputPath), env.Resume->wholeBytes);
    }
    if (Status opened = state.OutputFile.Open(env.OutputPath); !opened)
        return opened;
    if (!state.OutputFile.Write(CsvHeaderLine()))
        return Fail(state.OutputFile.Error());
    return state.Journal.Create(JournalPath(env.OutputPath), conditions);
}

// The output file around the searches, closed at the end whatever happened. The journal goes once
// the searches have all been made; it stays when the run ended early, so that it can go on.
void RunSearch(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    if (Status opened = OpenOutput(state, env, RunConditions(snapshot, env.BaseUrl, env.Options)); !opened) {
        state.OutputError = opened.Error();
        state.OutputFile.Close();
        return;
    }
    state.OutputOpened = true;
    RunSearches(state, snapshot, env, host);
    if (!state.OutputFile.Close() && state.OutputError.empty())
        state.OutputError = state.OutputFile.Error();
    if (state.Completed && state.OutputError.empty())
        state.Journal.Remove();
}

RunResult CountsOf(const RunState& state)
{
    RunResult result;
    result.rowsWritten = state.RowsWritten;
    result.downloadsTried = state.DownloadsTried;
    result.downloadsReached = state.DownloadsReached;
    result.retries = state.Retries;
    result.skippedDuplicates = state.SkippedDuplicates;
    result.skippedKnown = state.SkippedKnown;
    result.failedPages = state.FailedPages;
    result.siteStoppedAnswering = state.SiteStoppedAnswering;
    result.outputOpened = state.OutputOpened;
    result.outputError = state.OutputError;
    result.tally = state.Tally;
    return result;
}

} // namespace

void RunWorker(const SearchSnapshot& snapshot, const RunEnvironment& given, const StopRequest& stop, RunHost& host)
{
    // Page addresses are the base address followed by a path that begins with "/".
    RunEnvironment env = given;
    while (!env.BaseUrl.empty() && env.BaseUrl.back() == '/')
        env.BaseUrl.pop_back();
    const auto began = std::chrono::system_clock::now();
    RunState state(stop.Flag());
    RunSearch(state, snapshot, env, host);
    RunResult result = CountsOf(state);
    result.began = began;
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
    if (snapshot.Prefecture == 0) {
        const auto row = db.ReadPrefecturePart(place.index);
        return row.Ok() && *row ? (*row)->AreaCtgr + "/jlist/" + (*row)->AreaAlpha + "/" : std::string();
    }
    const auto row = db.ReadCityPart(snapshot.Prefecture, Trim(place.text));
    return row.Ok() && *row ? (*row)->AreaCtgr + "/jlist/" + (*row)->AreaAlpha + "/" + (*row)->CityAlpha + "/"
                            : std::string();
}

} // namespace tovaro
