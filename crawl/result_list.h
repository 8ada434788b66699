#pragma once
// One search: its result page, the reported total, and the detail links it lists.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/posting_visit.h"
#include "crawl/run_host.h"
#include "crawl/run_state.h"

namespace tovaro {

// The page's last line (UTF-8 as the site sent it), trimmed and converted; its tokens are the items
// of the comma-separated line (see DelimitedReader).
SjisText ResultLine(std::string_view utf8Page);

// The number after the first total marker among the tokens of `line`; none when there is no marker,
// nothing follows it, or it is not a number. The search ends early (none) on a stop request.
std::optional<int> FindListTotal(SjisView line, const std::atomic<bool>& stopRequested);
// The same, 0 for none.
int ReadListTotal(SjisView line, const std::atomic<bool>& stopRequested);

// The reason a result page without its total fails: a true empty search states 0, so a page that
// states none is not a result list (a maintenance page, a page cut short, another page).
inline constexpr std::string_view kNoListTotalReason = "not a result list (no total)";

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

// Waits out the pause after the last download before the next request; false when the run is to end
// (a stop during the pause included), so that nothing is asked for. No pause follows the run's last
// download: nothing comes after it.
bool PauseBeforeRequest(RunState& state, const RunEnvironment& env);

// One search for `searchPath`: fetches the result page, reads the total and visits the links, each
// giving one row. A result page that failed (after its retries), or that states no total, visits
// nothing. The status line (and the estimate of the time left) after every visited posting, or once
// when the search visits none. The caller has waited out the pause before the result page.
void CrawlResultList(RunState& state, const RunEnvironment& env, RunHost& host, const std::string& searchPath);

} // namespace tovaro
