#pragma once
// One search: its result page, the reported total, and the detail links it lists.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "crawl/posting_visit.h"
#include "crawl/run_host.h"
#include "crawl/run_state.h"

namespace tovaro {

// The page's last line (UTF-8 as the site sent it), trimmed and converted; its tokens are the items
// of the comma-separated line (see DelimitedReader).
SjisText ResultLine(std::string_view utf8Page);

// The number after the first total marker among the tokens of `line`; 0 when there is none,
// nothing follows it, or it is not a number. The search ends early on a stop request.
int ReadListTotal(SjisView line, const std::atomic<bool>& stopRequested);

// A link token without its escaped quotes: the path to request. A link of the site is ASCII, which
// this leaves as it is; the token's bytes are read as UTF-8 once more, as the program always has
// read them, so that what is not ASCII mostly comes out as "?" and the requests stay as they were.
std::string CleanLink(SjisView token);

// Walks the tokens of `line` in order and calls `visit` for every ordinary link followed by its kind mark
// within four tokens and every service link; `visit` counts the visit in `listDone` and returns
// false when the run is to end. Stops when `listDone` reaches `listTotal`, on a stop request, or
// when `visit` returns false.
void WalkResultLinks(SjisView line, const int& listDone, int listTotal, const std::atomic<bool>& stopRequested,
                     const std::function<bool(const DetailLink&)>& visit);

// The number of links WalkResultLinks would visit on `line` with no total to stop it.
int CountResultLinks(SjisView line, const std::atomic<bool>& stopRequested);

// From now on every wait before a page is tried again reaches the host (ShowRetryWait), with the
// estimate of the time left, the rest of the wait included (ShowTimeLeft).
void TellRetryWaits(RunState& state, RunHost& host);

// One search for `searchPath`: fetches the result page, reads the total and visits the links, each
// giving one row. A result page that failed (after its retries) visits nothing. The status line
// (and the estimate of the time left) after every visited posting, or once when the search visits
// none.
void CrawlResultList(RunState& state, const RunEnvironment& env, RunHost& host, const std::string& searchPath);

} // namespace tovaro
