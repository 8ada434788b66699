#pragma once
// The ordinary job detail page: its HTML sections and its data line.

#include <atomic>
#include <string>
#include <vector>

#include "extract/job_record.h"
#include "extract/page_tokens.h"

namespace tovaro {

// Reads a downloaded page (its lines as read from the file, UTF-8) into the record: the work
// location, working conditions, features, the four rating widgets and the highlighted paragraph
// from the HTML, then, unless a stop was requested, the data line. No lines: nothing changes.
void ReadJobDetailPage(const std::vector<std::string>& utf8Lines, JobRecord& job,
                       const std::atomic<bool>& stopRequested);
// The same with the run's page buffers.
void ReadJobDetailPage(const std::vector<std::string>& utf8Lines, JobRecord& job,
                       const std::atomic<bool>& stopRequested, PageBuffers& buffers);

} // namespace tovaro
