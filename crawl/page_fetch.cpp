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
    return env.retryDelays[std::min(retry, env.retryDelays.size() - 1)];
}

// One attempt: the download, counted, and the pause after it. Returns why the page failed, if it did.
std::string TryPage(RunState& state, const RunEnvironment& env, const std::string& url, DownloadResult& result)
{
    result = env.downloader->DownloadPage(url, state.stopRequested, state.buffers.file);
    ++state.result.downloadsTried;
    if (result.reachedSite)
        ++state.result.downloadsReached;
    env.downloader->PauseAfterDownload(state.stopRequested);
    return PageFailure(result);
}

void CountPage(RunState& state, const std::string& url, const std::string& failure)
{
    if (failure.empty()) {
        state.failedInARow = 0;
        return;
    }
    state.result.failedPages.push_back({url, failure});
    if (++state.failedInARow >= kFailedPagesInARowToStop)
        state.result.siteStoppedAnswering = true;
}

} // namespace

std::string FetchPage(RunState& state, const RunEnvironment& env, const std::string& url)
{
    DownloadResult result;
    std::string failure = TryPage(state, env, url, result);
    for (std::size_t retry = 0; !failure.empty() && retry < env.retryDelays.size() && !state.stopRequested; ++retry) {
        WaitUnlessStopped(RetryDelay(env, retry, result), state.stopRequested);
        if (state.stopRequested)
            break;
        ++state.result.retries;
        failure = TryPage(state, env, url, result);
    }
    CountPage(state, url, failure);
    return failure;
}

} // namespace tovaro
