#pragma once
// The worker's side of a run: the run driver over places and categories.

#include <filesystem>
#include <string>

#include "common/download.h"
#include "crawl/run_host.h"
#include "crawl/run_state.h"
#include "refdata/reference_database.h"

namespace tovaro {

// The whole run on the worker thread: Running true, RunSearch, temp file removed, Running false,
// StopRequested set, FinishRun through the host. The host clears StopRequested and sets EndCode 0
// before it starts the worker, so a stop asked for at once is not lost. RowWritten ends 0 (no row), 1 (rows) or 9 (no
// download reached the site). OutputError is set when the output file could not be opened.
void RunWorker(RunState& state, const SearchSnapshot& snapshot, const RunEnvironment& env, RunHost& host);

// The status line for the current search: caption (cut to 65 bytes + "..."), and done/total.
std::string StatusText(const RunState& state);

// UI thread: AreaPart holds a place index on entry and the place's area path on return.
void LookupAreaPart(RunState& state, const SearchSnapshot& snapshot, ReferenceDatabase& db);

} // namespace tovaro
