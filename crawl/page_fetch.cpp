#include "crawl/page_fetch.h"

namespace tovaro {

namespace {

// One attempt: the download, counted; its pause starts as it ends. Returns why the page failed, if it did.
std::string TryPage(RunState& state, PageSource& source, const RetryPolicy& policy, const std::string& url,
                    DownloadResult& result)
{
    result = source.Download(url, state.stopRequested, state.buffers.file);
    ++state.result.downloadsTried;
    if (result.reachedSite)
        ++state.result.downloadsReached;
    return policy.Failure(result);
}

void CountPage(RunState& state, const RetryPolicy& policy, const std::string& url, const std::string& failure)
{
    if (failure.empty()) {
        state.failedInARow = 0;
        return;
    }
    state.result.failedPages.push_back({url, failure});
    if (policy.SiteStoppedAnswering(++state.failedInARow))
        state.result.siteStoppedAnswering = true;
}

} // namespace

Status FetchPage(RunState& state, PageSource& source, const RetryPolicy& policy, const std::string& url)
{
    DownloadResult result;
    std::string failure = TryPage(state, source, policy, url, result);
    for (int retry = 0; !failure.empty() && retry + 1 < policy.Attempts() && !state.stopRequested; ++retry) {
        source.Pause(state.stopRequested);
        source.Wait(policy.DelayBefore(retry, result), state.stopRequested);
        if (state.stopRequested)
            break;
        ++state.result.retries;
        failure = TryPage(state, source, policy, url, result);
    }
    CountPage(state, policy, url, failure);
    if (!failure.empty())
        return Fail(failure);
    return {};
}

Status FetchPage(RunState& state, const RunEnvironment& env, const std::string& url)
{
    SitePages site(*env.downloader);
    return FetchPage(state, site, env.retry, url);
}

} // namespace tovaro
