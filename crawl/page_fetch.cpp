#include "crawl/page_fetch.h"

#include <chrono>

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

FetchedPage CountPage(RunState& state, const RetryPolicy& policy, const std::string& url, const DownloadResult& result,
                      const std::string& failure, PageKind kind)
{
    if (failure.empty()) {
        state.failedInARow = 0;
        return {};
    }
    if (state.stopRequested) {
        state.result.failedPages.push_back({url, std::string(kStoppedReason), state.searchNumber});
        return {Fail(failure)};
    }
    if (result.failure == DownloadFailure::Certificate) {
        // Final: every page of the site would be refused alike, so the run ends here.
        state.result.failedPages.push_back({url, failure, state.searchNumber});
        state.result.refusedCertificate = result.certificate;
        return {Fail(failure)};
    }
    if (kind == PageKind::Posting && RetryPolicy::PostingRemoved(result)) {
        state.result.removedPostings.push_back({url, failure, state.searchNumber});
        return {Fail(failure), true};
    }
    state.result.failedPages.push_back({url, failure, state.searchNumber});
    if (RetryPolicy::CountsTowardStop(result) && policy.SiteStoppedAnswering(++state.failedInARow)) {
        state.result.siteStoppedAnswering = true;
        state.result.stoppingStatus = RetryPolicy::ErrorStatus(result);
    }
    return {Fail(failure)};
}

// Waits `wait` before attempt `told.attempt`. A listener is told the wait as it begins, then on
// every whole second left, and once more as the attempt starts.
void WaitToRetry(RunState& state, PageSource& source, std::chrono::milliseconds wait, RetryWait told)
{
    if (!state.onRetryWait) {
        source.Wait(wait, state.stopRequested);
        return;
    }
    using std::chrono::seconds;
    told.whole = std::chrono::ceil<seconds>(wait);
    while (wait.count() > 0 && !state.stopRequested) {
        told.left = std::chrono::ceil<seconds>(wait);
        state.onRetryWait(told);
        const std::chrono::milliseconds step = wait - (told.left - seconds(1)); // to the next whole second
        source.Wait(step, state.stopRequested);
        wait -= step;
    }
    if (!state.stopRequested) {
        told.left = seconds(0);
        state.onRetryWait(told);
    }
}

} // namespace

FetchedPage FetchPage(RunState& state, PageSource& source, const RetryPolicy& policy, const std::string& url,
                      PageKind kind)
{
    DownloadResult result;
    std::string failure = TryPage(state, source, policy, url, result);
    for (int retry = 0;
         !failure.empty() && RetryPolicy::MayPass(result) && retry + 1 < policy.Attempts() && !state.stopRequested;
         ++retry) {
        source.Pause(state.stopRequested);
        WaitToRetry(state, source, policy.DelayBefore(retry, result),
                    {{}, {}, retry + 2, policy.Attempts(), result.complete ? result.httpStatus : 0});
        if (state.stopRequested)
            break;
        ++state.result.retries;
        failure = TryPage(state, source, policy, url, result);
    }
    return CountPage(state, policy, url, result, failure, kind);
}

FetchedPage FetchPage(RunState& state, const RunEnvironment& env, const std::string& url, PageKind kind)
{
    SitePages site(*env.downloader);
    return FetchPage(state, site, env.retry, url, kind);
}

} // namespace tovaro
