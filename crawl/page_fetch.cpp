#include "crawl/page_fetch.h"

#include <algorithm>

#include "common/download.h"

namespace tovaro {

namespace {

constexpr std::chrono::seconds kLongestRetryAfter{60};

std::chrono::milliseconds RetryDelay(const RunEnvironment& env, std::size_t retry, const DownloadResult& result)
{
    if (result.retryAfterSeconds >= 0)
        return std::min<std::chrono::milliseconds>(std::chrono::seconds(result.retryAfterSeconds), kLongestRetryAfter);
    return env.RetryDelays[std::min(retry, env.RetryDelays.size() - 1)];
}

// One attempt: the download, counted, and the pause after it. Returns why the page failed, if it did.
std::string TryPage(RunState& state, const RunEnvironment& env, const std::string& url, DownloadResult& result)
{
    result = env.downloader->DownloadPage(url, state.StopRequested, state.Buffers.file);
    ++state.DownloadsTried;
    if (result.reachedSite)
        ++state.DownloadsReached;
    env.downloader->PauseAfterDownload(state.StopRequested);
    return PageFailure(result);
}

void CountPage(RunState& state, const std::string& url, const std::string& failure)
{
    if (failure.empty()) {
        state.FailedInARow = 0;
        return;
    }
    state.FailedPages.push_back({url, failure});
    if (++state.FailedInARow >= kFailedPagesInARowToStop)
        state.SiteStoppedAnswering = true;
}

} // namespace

std::string FetchPage(RunState& state, const RunEnvironment& env, const std::string& url)
{
    DownloadResult result;
    std::string failure = TryPage(state, env, url, result);
    for (std::size_t retry = 0; !failure.empty() && retry < env.RetryDelays.size() && !state.StopRequested; ++retry) {
        WaitUnlessStopped(RetryDelay(env, retry, result), state.StopRequested);
        if (state.StopRequested)
            break;
        ++state.Retries;
        failure = TryPage(state, env, url, result);
    }
    CountPage(state, url, failure);
    return failure;
}

} // namespace tovaro
