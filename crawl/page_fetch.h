#pragma once
// One page of the site: downloaded (retried by the run's RetryPolicy); the fixed pause after it runs
// while the caller reads the page.

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "crawl/page_source.h"
#include "crawl/retry_policy.h"
#include "crawl/run_state.h"

namespace tovaro {

// A result page, or a posting's detail page: for a posting, HTTP 404 or 410 means the posting was
// taken off the site, which is no failure of the site.
enum class PageKind { List, Posting };

// How fetching a page ended.
struct FetchedPage {
    Status status;        // fails with why the page was not fetched
    bool removed = false; // a posting that the site no longer has (the status says HTTP 404 or 410)
    bool Ok() const { return status.Ok(); }
};

// Why a page that arrived whole (UTF-8, as the site sent it) is not the page asked for; empty when it
// is, or when it cannot tell.
using PageCheck = std::function<std::string(std::string_view page)>;

// The reason listed for a page that a stop request cut short.
inline constexpr std::string_view kStoppedReason = "stopped before the page was read whole";

// Downloads `url` from `source` into state.buffers.file (UTF-8, as the site sent it). A page that
// fails (RetryPolicy::Failure) for a reason that may pass (RetryPolicy::MayPass) gets up to
// policy.Attempts() attempts, each after the pause and policy.DelayBefore; a stop request ends any
// wait at once and tries no more; state.onRetryWait hears of every wait. The buffer holds what arrived of the last
// attempt. Returns as the last download ends: the caller works on the page inside the pause, whose rest
// is waited out before the next request (PauseBeforeRequest). Counts downloads and retries in
// state.result; a failed page is listed in result.failedPages (one cut by a stop with
// kStoppedReason), a removed posting in result.removedPostings. The failures that count toward the
// stop (RetryPolicy::CountsTowardStop), as many in a row as the policy allows, mark the site as no
// longer answering, with the status kept when every one of them ended with an HTTP error status.
// A page that arrived whole is put to `check`, if given: a page that is not the one asked for
// drops the connection that brought it (which may be out of step with its requests) and fails
// like any other attempt (RetryPolicy::Failure of the PageAttempt).
FetchedPage FetchPage(RunState& state, PageSource& source, const RetryPolicy& policy, const std::string& url,
                      PageKind kind, const PageCheck& check = {});

// The same from the site, through env.downloader, by env.retry.
FetchedPage FetchPage(RunState& state, const RunEnvironment& env, const std::string& url, PageKind kind,
                      const PageCheck& check = {});

} // namespace tovaro
