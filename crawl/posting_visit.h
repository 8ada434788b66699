#pragma once
// One posting of a result list: its detail page downloaded, read, and written as one CSV row.

#include <string>
#include <string_view>

#include "crawl/run_state.h"

namespace tovaro {

struct DetailLink {
    std::string path;     // begins with "/"
    bool service = false; // a public-employment-service posting
};

// How a visit ended.
enum class Visit {
    Written,    // the page was read whole and its row written
    Removed,    // the site no longer has the posting (HTTP 404, 410): no row, and nothing to fetch again
    NotWritten, // the page failed, a stop cut it short, or the row could not be written: no row
};

// The record cleared, the page at baseUrl + link.path downloaded (with any retries),
// read with the reader for its kind, and written as one CSV row, but only when it was read whole:
// a page that failed, a removed posting or a stop before the page was read writes nothing, so that
// every row in the file is a posting read whole. A page a stop cut short is listed among the failed
// pages with kStoppedReason. All of it inside the pause after the download, whose rest the caller
// waits out.
Visit VisitPosting(RunState& state, const RunEnvironment& env, const DetailLink& link);

// Completes the record (place and category from the search caption, the telephone rule, the page
// address) in place.
void CompleteJobRecord(JobRecord& job, const SjisText& conditionText, std::string_view pageAddress);

// Completes the run's record for the page just read (place and category from the search caption,
// the telephone rule, the page address), hands its row to the run's output and counts the row. The
// page in state.buffers (a public-employment-service page when `servicePage`) is read again for an
// output that keeps the characters a CSV turns into "?". A write that fails sets
// result.outputError (the run then ends) and counts no row.
void WriteJobRecord(RunState& state, std::string_view pageAddress, bool servicePage = false);

// Records in the journal that the current search's posting at `path` is done (its row written, or
// left out), once the output's rows so far have reached the disk. A failure sets result.outputError (the run
// then ends): a run that can no longer be resumed is not one to go on with silently.
void RecordDone(RunState& state, const std::string& path);
// Records in the journal that the current search ended: walked to its end with every posting done
// (`whole`), or not (a failed page, a stop), with what it counted.
void RecordSearchEnd(RunState& state, bool whole);

// The run's counts now, and the current search's entry in the report as far as it has come.
SearchCounts CountsNow(const RunState& state);
SearchTally SearchSoFar(const RunState& state);

} // namespace tovaro
