#include "crawl/page_fetch.h"

#include <chrono>

namespace tovaro {

namespace {

// One attempt: the download, counted, and the page put to `check` when it arrived whole; its pause
// starts as the download ends. Returns why the page failed, if it did.
std::string TryPage(RunState& state, PageSource& source, const RetryPolicy& policy, const std::string& url,
                    const PageCheck& check, PageAttempt& attempt)
{
    attempt.download = source.Download(url, state.stopRequested, state.buffers.file);
    attempt.wrongPage.clear();
    ++state.result.downloadsTried;
    if (attempt.download.reachedSite)
        ++state.result.downloadsReached;
    // A stop may cut the check short: a page read whole is then taken as it is, as before the check.
    if (check && policy.Failure(attempt.download).empty() && !state.stopRequested) {
        attempt.wrongPage = check(state.buffers.file);
        if (state.stopRequested)
            attempt.wrongPage.clear();
        if (!attempt.wrongPage.empty())
            source.DropConnection();
    }
    return policy.Failure(attempt);
}

FetchedPage CountPage(RunState& state, const RetryPolicy& policy, const std::string& url, const PageAttempt& attempt,
                      const std::string& failure, PageKind kind)
{
    if (failure.empty()) {
        state.failedInARow = 0;
        state.errorStatusInARow = 0;
        return {};
    }
    if (state.stopRequested) {
        state.result.failedPages.push_back(
            {url, std::string(kStoppedReason), state.searchNumber, DownloadFailure::Stopped});
        return {Fail(failure)};
    }
    const DownloadResult& result = attempt.download;
    const FailedPage failed{url, failure, state.searchNumber,
                            RetryPolicy::FailureKind(attempt, kind == PageKind::List)};
    if (result.failure == DownloadFailure::Certificate) {
        // Final: every page of the site would be refused alike, so the run ends here.
        state.result.failedPages.push_back(failed);
        state.result.refusedCertificate = result.certificate;
        return {Fail(failure)};
    }
    if (kind == PageKind::Posting && attempt.wrongPage.empty() && RetryPolicy::PostingRemoved(result)) {
        state.result.removedPostings.push_back(failed);
        return {Fail(failure), true};
    }
    state.result.failedPages.push_back(failed);
    if (!RetryPolicy::CountsTowardStop(attempt))
        return {Fail(failure)};
    const long status = RetryPolicy::ErrorStatus(result);
    state.errorStatusInARow = status != 0 ? state.errorStatusInARow + 1 : 0;
    if (policy.SiteStoppedAnswering(++state.failedInARow)) {
        state.result.siteStoppedAnswering = true;
        // "Answered with errors" only when each of the pages did; otherwise it stopped answering.
        state.result.stoppingStatus = state.errorStatusInARow == state.failedInARow ? status : 0;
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
                      PageKind kind, const PageCheck& check)
{
    PageAttempt attempt;
    std::string failure = TryPage(state, source, policy, url, check, attempt);
    for (int retry = 0;
         !failure.empty() && RetryPolicy::MayPass(attempt) && retry + 1 < policy.Attempts() && !state.stopRequested;
         ++retry) {
        const DownloadResult& result = attempt.download;
        source.Pause(state.stopRequested);
        WaitToRetry(state, source, policy.DelayBefore(retry, result),
                    {{}, {}, retry + 2, policy.Attempts(), result.complete ? RetryPolicy::ErrorStatus(result) : 0});
        if (state.stopRequested)
            break;
        ++state.result.retries;
        failure = TryPage(state, source, policy, url, check, attempt);
    }
    return CountPage(state, policy, url, attempt, failure, kind);
}

FetchedPage FetchPage(RunState& state, const RunEnvironment& env, const std::string& url, PageKind kind,
                      const PageCheck& check)
{
    SitePages site(*env.downloader);
    return FetchPage(state, site, env.retry, url, kind, check);
}

} // namespace tovaro
