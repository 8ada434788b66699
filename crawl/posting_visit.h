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

// The record cleared, the page at baseUrl + link.path downloaded (with any retries), read with the
// reader for its kind, and written as one CSV row: also when the page failed or on a stop (with what
// could be read), so every visited posting has its row. All of it inside the pause after the
// download, whose rest the caller waits out.
void VisitPosting(RunState& state, const RunEnvironment& env, const DetailLink& link);

// Completes the run's record for the page just read (place and category from the search caption,
// the telephone rule, the page address), appends its line to the output file and counts the row.
// A write that fails sets result.outputError (the run then ends) and counts no row.
void WriteJobRecord(RunState& state, std::string_view pageAddress);

// Records in the journal that the current search has `visited` postings behind it, once the CSV's
// rows so far have reached the disk. Nothing is recorded while the last page failed: the journal then
// stays before the run of failed pages, which a resumed run fetches again; nor after a stop request,
// since the page in hand may have been read only in part. A failure sets result.outputError (the run then ends): a run
// that can no longer be resumed is not one to go on with silently.
void RecordProgress(RunState& state, int visited);

} // namespace tovaro
