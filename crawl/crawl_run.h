#pragma once
// The worker's side of a run: the run driver over places and categories.

#include <string>

#include "crawl/run_host.h"
#include "crawl/run_outcome.h"
#include "crawl/run_state.h"
#include "crawl/search_snapshot.h"
#include "refdata/reference_database.h"

namespace tovaro {

// The whole run on the worker thread: the output file with its header and journal, one search per
// place and category, the journal removed once the run is whole, then FinishRun through the host with
// the result.
// Every host call goes through RunOnUiThread. A stop request ends the run after the current page;
// the output file is always closed, so the rows written so far form a complete file. The place
// paths come from the worker's own read-only connection to the reference database under AppDir.
// The host resets `stop` before it starts the worker, so a stop asked for at once is not lost.
void RunWorker(const SearchSnapshot& snapshot, const RunEnvironment& env, const StopRequest& stop, RunHost& host);

// The status line for the current search, as the window and the command line show it: the caption
// (when longer than 65 bytes, the whole characters within them and "..."), and done/total.
SjisText StatusText(const SjisText& conditionText, int listDone, int listTotal);

// The status line during a retry wait (UTF-8): 「サイトが応答しません。6 秒後に再試行します（2/3）」,
// 「サイトが混み合っています。…」 for HTTP 429 and 503, 「サイトがエラーを返しました（HTTP 500）。…」 for
// another status; once the wait is over 「…再試行しています（2/3）」.
std::string RetryWaitText(const RetryWait& wait);
// The same in English, for the command line in English: "the site does not answer; trying again in
// 6 s (2/3)".
std::string RetryWaitTextInEnglish(const RetryWait& wait);

// The area path of one place of the snapshot: "ctgr/jlist/alpha/" for a prefecture,
// "ctgr/jlist/alpha/city/" for a city; empty when the database has no such place or cannot be read.
std::string LookupAreaPath(const SearchSnapshot& snapshot, const SearchSnapshot::Place& place, ReferenceDatabase& db);

} // namespace tovaro
