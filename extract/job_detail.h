#pragma once
// The ordinary job detail page: its HTML sections and its data line.

#include <atomic>
#include <string>
#include <vector>

#include "extract/job_record.h"
#include "extract/page_tokens.h"
#include "crawl/run_state.h"

namespace tovaro {

// Reads a downloaded page (its lines as read from the file, UTF-8) into the record: the work
// location, working conditions, features, the four rating widgets and the highlighted paragraph
// from the HTML, then, unless a stop was requested, the data line. No lines: nothing changes.
void ReadJobDetailPage(const std::vector<std::string>& utf8Lines, JobRecord& job,
                       const std::atomic<bool>& stopRequested);
// The same with the run's page buffers.
void ReadJobDetailPage(const std::vector<std::string>& utf8Lines, JobRecord& job,
                       const std::atomic<bool>& stopRequested, PageBuffers& buffers);

// One posting from start to finish: the record cleared, the page at BaseUrl + `path` downloaded
// (with the pause), read, and written as one CSV row, also when nothing arrived or on a stop.
void ParseJobDetail(RunState& state, const RunEnvironment& env, const std::string& path, PageBuffers& buffers);

} // namespace tovaro
