#include "crawl/result_list.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/download.h"
#include "common/line_reader.h"
#include "common/sjis_text.h"
#include "common/text_helpers.h"
#include "crawl/crawl_run.h"
#include "crawl/page_fetch.h"
#include "crawl/time_left.h"

namespace tovaro {

namespace {

constexpr std::string_view kTotalMarker = "\\\"totalCount\\\"";
constexpr std::string_view kLinkMarker = "\\\"/jobde";
constexpr std::string_view kKindMark = "\\\"D\\\"";
constexpr std::string_view kServiceLinkMarker = "\\\"/hw-jobd";
constexpr std::size_t kKindLookAhead = 4;

// A decimal integer, the whole text; anything else (overflow included) is none.
std::optional<int> ToInt(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

bool HasKindMark(DelimitedReader& tokens, std::size_t i, const std::atomic<bool>& stop)
{
    for (std::size_t j = 1; j <= kKindLookAhead; ++j) {
        if (stop || !tokens.Has(i + j + 1))
            return false;
        if (Contains(tokens[i + j], kKindMark))
            return true;
    }
    return false;
}

// A posting an option leaves out: already in an earlier file, or already written in this run. It
// still counts as visited.
bool LeaveOut(RunState& state, const RunEnvironment& env, const DetailLink& link)
{
    const std::string address = env.baseUrl + link.path;
    if (env.known && env.known->Contains(address)) {
        ++state.result.skippedKnown;
        return true;
    }
    if ((env.options.unique || env.options.complete) && state.written.Contains(address)) {
        ++state.result.skippedDuplicates;
        return true;
    }
    return false;
}

// Whether this listing of `path` is one that a resumed run's earlier part did: the listings of a
// path in the search are passed over as often as the journal recorded it done there.
bool DoneBeforeResume(RunState& state, const std::string& path)
{
    if (!state.resumeDone)
        return false;
    const auto done = state.resumeDone->find(path);
    if (done == state.resumeDone->end())
        return false;
    int& passed = state.resumePassed[path];
    if (passed >= done->second)
        return false;
    ++passed;
    return true;
}

// What the estimate of the time left goes by, as the run stands.
TimeLeftFigures TimeLeftFiguresOf(const RunState& state)
{
    TimeLeftFigures f;
    f.searchesAfterThis = state.progressMax - state.progressDone;
    f.postingsInThis = std::min(state.listTotal, state.listLinks);
    f.postingsLeftInThis = f.postingsInThis - state.listDone;
    f.finishedSearches = state.searchesFinished;
    f.pagesOfFinished = state.pagesOfFinishedSearches;
    f.pages = state.result.downloadsTried - state.result.retries;
    f.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - state.began);
    return f;
}

} // namespace

SjisText ResultLine(std::string_view utf8Page)
{
    return Utf8ToSjis(TrimView(LastLine(utf8Page)));
}

std::optional<int> FindListTotal(SjisView line, const std::atomic<bool>& stopRequested)
{
    DelimitedReader tokens;
    tokens.Reset(line.Bytes());
    for (std::size_t i = 0; tokens.Has(i); ++i) {
        tokens.Forget(i);
        if (TrimView(tokens[i]) == kTotalMarker) {
            if (tokens.Has(i + 1))
                return ToInt(TrimView(RemoveAll(TrimView(tokens[i + 1]), ",")));
            return std::nullopt;
        }
        if (stopRequested)
            return std::nullopt;
    }
    return std::nullopt;
}

int ReadListTotal(SjisView line, const std::atomic<bool>& stopRequested)
{
    return FindListTotal(line, stopRequested).value_or(0);
}

std::string CleanLink(SjisView token)
{
    const SjisText converted = Utf8ToSjis(TrimView(token.Bytes()));
    return Trim(RemoveAll(RemoveAll(converted.Bytes(), "\\"), "\""));
}

int CountResultLinks(SjisView line, const std::atomic<bool>& stopRequested)
{
    int links = 0;
    WalkResultLinks(line, links, std::numeric_limits<int>::max(), stopRequested, [&](const DetailLink&) {
        ++links;
        return true;
    });
    return links;
}

void WalkResultLinks(SjisView line, const int& listDone, int listTotal, const std::atomic<bool>& stopRequested,
                     const std::function<bool(const DetailLink&)>& visit)
{
    DelimitedReader tokens;
    tokens.Reset(line.Bytes());
    for (std::size_t i = 0; tokens.Has(i); ++i) {
        tokens.Forget(i);
        const std::string_view t = TrimView(tokens[i]);
        bool goOn = true;
        if (Head(t, kLinkMarker.size()) == kLinkMarker) {
            if (HasKindMark(tokens, i, stopRequested))
                goOn = visit({CleanLink(SjisView(t)), false});
        } else if (Head(t, kServiceLinkMarker.size()) == kServiceLinkMarker) {
            goOn = visit({CleanLink(SjisView(t)), true});
        }
        if (!goOn || listDone >= listTotal || stopRequested)
            return;
    }
}

void TellRetryWaits(RunState& state, RunHost& host)
{
    state.onRetryWait = [&state, &host](const RetryWait& wait) {
        const auto left = EstimateTimeLeft(TimeLeftFiguresOf(state));
        host.RunOnUiThread([&] {
            if (left)
                host.ShowTimeLeft(*left + wait.left);
            host.ShowRetryWait(wait);
        });
    };
}

bool PauseBeforeRequest(RunState& state, const RunEnvironment& env)
{
    if (env.downloader)
        env.downloader->PauseAfterDownload(state.stopRequested);
    return !state.Ending();
}

void CrawlResultList(RunState& state, const RunEnvironment& env, RunHost& host, const std::string& searchPath)
{
    state.listTotal = 0;
    state.listDone = 0;
    state.listLinks = 0;
    const auto showStatus = [&] {
        const auto left = EstimateTimeLeft(TimeLeftFiguresOf(state));
        host.RunOnUiThread([&] {
            if (left)
                host.ShowTimeLeft(*left);
            host.ShowStatus(StatusText(state.conditionText, state.listDone, state.listTotal) + state.splitNote);
            // The walk ends with the page's links, which may be fewer than the site's total.
            host.ShowSearchProgress(state.listDone, std::min(state.listTotal, state.listLinks),
                                    state.result.rowsWritten);
        });
    };
    // The line outlives the page buffers, which the visits fill with the detail pages.
    SjisText line;
    std::optional<int> total; // read with the line, as the check that the page is a result list
    const FetchedPage page = FetchPage(state, env, env.baseUrl + "/" + searchPath, PageKind::List,
                                       [&](std::string_view body) {
                                           line = ResultLine(body);
                                           total = FindListTotal(line, state.stopRequested);
                                           return total ? std::string() : std::string(kNoListTotalReason);
                                       });
    if (state.onListFetched)
        state.onListFetched();
    if (!page.Ok()) {
        line = SjisText();
        total.reset();
    }
    ReleaseLargePageBuffers(state.buffers);
    state.listTotal = total.value_or(0);
    state.listLinks = CountResultLinks(line, state.stopRequested);
    if (state.listTotal < 1 || state.Ending()) {
        showStatus();
        return;
    }
    WalkResultLinks(line, state.listDone, state.listTotal, state.stopRequested, [&](const DetailLink& link) {
        // Done before the run was resumed: passed over by address, so a list that changed meanwhile
        // neither repeats a posting nor loses one.
        if (DoneBeforeResume(state, link.path)) {
            if (env.options.complete)
                state.reached.insert(link.path);
            ++state.listDone;
            // The earlier part fetched it whole here: failed pages around it were not in a row then,
            // and are not now.
            state.failedInARow = 0;
            state.errorStatusInARow = 0;
            return true;
        }
        // Complete mode: a posting an earlier page of this search listed too was dealt with there.
        if (env.options.complete && !state.reached.insert(link.path).second) {
            ++state.listDone;
            return !state.Ending();
        }
        // With --only-new a posting the book holds is listed again, not fetched.
        if (ListedAgainOnly(state, env, env.baseUrl + link.path)) {
            ++state.listDone;
            RecordDone(state, link.path);
            showStatus();
            return !state.Ending();
        }
        if (LeaveOut(state, env, link)) {
            ++state.listDone;
            RecordInBook(state, env, env.baseUrl + link.path, BookEvent::LeftOut);
            RecordDone(state, link.path);
            showStatus();
            return !state.Ending();
        }
        // The last page was read (and its row written and recorded) inside the pause after its
        // download: what is left of it is waited out before this request.
        if (!PauseBeforeRequest(state, env))
            return false;
        const Visit visit = VisitPosting(state, env, link);
        ++state.listDone;
        if (visit != Visit::NotWritten) {
            RecordInBook(state, env, env.baseUrl + link.path,
                         visit == Visit::Written ? BookEvent::Written : BookEvent::Removed);
            RecordDone(state, link.path);
        }
        showStatus();
        return !state.Ending();
    });
}

} // namespace tovaro
