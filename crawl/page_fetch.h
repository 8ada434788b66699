#pragma once
// One page of the site: downloaded (retried when it fails), with the fixed pause after it.

#include <string>

#include "crawl/run_state.h"

namespace tovaro {

// Downloads `url` into state.buffers.file (UTF-8, as the site sent it), with the pause after every
// attempt. A page that fails (see PageFailure) is tried up to
// twice more, after env.RetryDelays (or the site's Retry-After, up to 60 s); a stop request ends any
// wait at once and tries no more. Returns why the page failed in the end, or an empty text when it
// was fetched; the buffer then holds what arrived of the last attempt. Counts downloads, retries and
// failed pages in `state`; three pages failed in a row mark the site as no longer answering.
std::string FetchPage(RunState& state, const RunEnvironment& env, const std::string& url);

} // namespace tovaro
