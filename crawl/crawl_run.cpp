#include "crawl/crawl_run.h"

#include <charconv>
#include <system_error>

#include "common/sjis_text.h"
#include "crawl/result_list.h"
#include "crawl/search_address.h"

namespace tovaro {

namespace {

constexpr std::size_t kStatusCaptionBytes = 65;

void RunSearch(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host)
{
    if (!state.OutputFile.Open(state.OutputPath, state.OutputError))
        return;
    state.OutputFile.Write(CsvHeaderLine());
    const std::string optionPart = BuildOptionPart(snapshot);
    PageBuffers buffers;
    if (!snapshot.Categories.empty()) {
        state.ProgressMax = static_cast<int>(snapshot.Categories.size() * snapshot.Places.size());
        host.RunOnUiThread([&] { host.InitProgress(); });
        for (const auto& place : snapshot.Places) {
            state.AreaPart = std::to_string(place.index);
            host.RunOnUiThread([&] { host.LookupAreaPart(); });
            const std::string areaPath = state.AreaPart;
            for (const auto& category : snapshot.Categories) {
                const std::string searchPath = SearchPath(areaPath, category.code, optionPart);
                state.ConditionText = BuildConditionText(snapshot, place, category);
                host.RunOnUiThread([&] { host.StepProgress(); });
                CrawlResultList(state, env, host, searchPath, buffers);
                if (state.StopRequested)
                    break;
            }
            if (state.StopRequested)
                break;
        }
    }
    if (!state.OutputFile.Close() && state.OutputError.empty())
        state.OutputError = "the output file could not be written completely";
}

} // namespace

void RunWorker(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& given, RunHost& host)
{
    // Page addresses are the base address followed by a path that begins with "/".
    RunEnvironment env = given;
    while (!env.BaseUrl.empty() && env.BaseUrl.back() == '/')
        env.BaseUrl.pop_back();
    state.Running = true;
    state.RowWritten = 0;
    state.OutputError.clear();
    state.DownloadsTried = 0;
    state.DownloadsReached = 0;
    RunSearch(state, snapshot, env, host);
    std::error_code ignored;
    std::filesystem::remove(env.AppDir / state.TempFilePath, ignored);
    // No download of the run reached the site: the site is not reachable, rather than "nothing found".
    if (state.RowWritten == 0 && state.DownloadsTried > 0 && state.DownloadsReached == 0)
        state.RowWritten = kRowWrittenSiteUnreachable;
    state.Running = false;
    state.StopRequested = true;
    host.RunOnUiThread([&] { host.FinishRun(); });
}

std::string StatusText(const RunState& state)
{
    std::string caption = state.ConditionText;
    if (caption.size() > kStatusCaptionBytes)
        caption = caption.substr(0, kStatusCaptionBytes) + "...";
    static const std::string fetching = Utf8ToSjis("  取得中... （");
    static const std::string items = Utf8ToSjis("件）");
    return caption + fetching + std::to_string(state.ListDone) + "/" + std::to_string(state.ListTotal) + items;
}

void LookupAreaPart(RunState& state, const SearchSnapshot& snapshot, ReferenceDatabase& db)
{
    int n = 0;
    const std::string& text = state.AreaPart;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        n = 0;
    state.AreaPart.clear();
    if (snapshot.Prefecture == 0) {
        if (const auto row = db.ReadPrefecturePart(n))
            state.AreaPart = row->AreaCtgr + "/jlist/" + row->AreaAlpha + "/";
        return;
    }
    std::string cityName;
    for (const auto& place : snapshot.Places)
        if (place.index == n)
            cityName = Trim(place.text);
    if (const auto row = db.ReadCityPart(snapshot.Prefecture, cityName))
        state.AreaPart = row->AreaCtgr + "/jlist/" + row->AreaAlpha + "/" + row->CityAlpha + "/";
}

} // namespace tovaro
