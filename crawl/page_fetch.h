#pragma once
// One page of the site: downloaded (retried by the run's RetryPolicy); the fixed pause after it runs
// while the caller reads the page.

#include <string>

#include "common/result.h"
#include "crawl/page_source.h"
#include "crawl/retry_policy.h"
#include "crawl/run_state.h"

namespace tovaro {

// Downloads `url` from `source` into state.buffers.file (UTF-8, as the site sent it). A page that
// fails (RetryPolicy::Failure) gets up to policy.Attempts() attempts, each after the pause and
// policy.DelayBefore; a stop request ends any wait at once and tries no more. Ok when the page was
// fetched; otherwise fails with why its last attempt failed, and the buffer holds what arrived of
// that attempt. Returns as the last download ends: the caller works on the page and then waits out
// the rest of the pause (Downloader::PauseAfterDownload) before it looks at Ending(). Counts downloads, retries and failed pages in state.result;
// as many failed pages in a row as the policy allows mark the site as no longer answering.
Status FetchPage(RunState& state, PageSource& source, const RetryPolicy& policy, const std::string& url);

// The same from the site, through env.downloader, by env.retry.
Status FetchPage(RunState& state, const RunEnvironment& env, const std::string& url);

} // namespace tovaro
