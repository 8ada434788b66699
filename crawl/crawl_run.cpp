#include "crawl/crawl_run.h"

#include "common/sjis_text.h"
#include "crawl/result_list.h"
#include "crawl/search_address.h"

namespace tovaro {

namespace {

constexpr std::size_t kStatusCaptionBytes = 65;

// One search per place and category, in snapshot order, until the end or a stop request.
void RunSearches(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    if (snapshot.Categories.empty() || state.Ending())
        return;
    const std::string optionPart = BuildOptionPart(snapshot);
    ReferenceDatabase db;
    db.OpenReferenceDatabase(env.AppDir);
    state.ProgressMax = static_cast<int>(snapshot.Categories.size() * snapshot.Places.size());
    host.RunOnUiThread([&] { host.InitProgress(state.ProgressMax); });
    for (const auto& place : snapshot.Places) {
        const std::string areaPath = LookupAreaPath(snapshot, place, db);
        for (const auto& category : snapshot.Categories) {
            state.ConditionText = BuildConditionText(snapshot, place, category);
            ++state.ProgressDone;
            host.RunOnUiThread([&] { host.StepProgress(state.ProgressDone, state.ProgressMax, state.ConditionText); });
            CrawlResultList(state, env, host, SearchPath(areaPath, category.code, optionPart));
            if (state.Ending())
                return;
        }
    }
}

// The output file around the searches: header first, closed at the end whatever happened.
void RunSearch(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    Status opened = CheckOutputFile(env.OutputPath, env.AppDir);
    if (opened)
        opened = state.OutputFile.Open(env.OutputPath);
    if (!opened) {
        state.OutputError = opened.Error();
        return;
    }
    if (!state.OutputFile.Write(CsvHeaderLine()))
        state.OutputError = state.OutputFile.Error();
    RunSearches(state, snapshot, env, host);
    if (!state.OutputFile.Close() && state.OutputError.empty())
        state.OutputError = state.OutputFile.Error();
}

RunResult CountsOf(const RunState& state)
{
    RunResult result;
    result.rowsWritten = state.RowsWritten;
    result.downloadsTried = state.DownloadsTried;
    result.downloadsReached = state.DownloadsReached;
    result.retries = state.Retries;
    result.failedPages = state.FailedPages;
    result.siteStoppedAnswering = state.SiteStoppedAnswering;
    result.outputError = state.OutputError;
    return result;
}

} // namespace

void RunWorker(const SearchSnapshot& snapshot, const RunEnvironment& given, const StopRequest& stop, RunHost& host)
{
    // Page addresses are the base address followed by a path that begins with "/".
    RunEnvironment env = given;
    while (!env.BaseUrl.empty() && env.BaseUrl.back() == '/')
        env.BaseUrl.pop_back();
    RunState state(stop.Flag());
    RunSearch(state, snapshot, env, host);
    RunResult result = CountsOf(state);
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

std::string LookupAreaPath(const SearchSnapshot& snapshot, const SearchSnapshot::Place& place,
                           ReferenceDatabase& db)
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
