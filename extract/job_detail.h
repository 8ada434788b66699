#pragma once
// The ordinary job detail page: its HTML sections and its data line.

#include <atomic>
#include <string>
#include <string_view>

#include "extract/job_record.h"
#include "extract/page_tokens.h"

namespace tovaro {

// Reads a downloaded page (its bytes, UTF-8 as the site sent them) into the record: the work
// location, working conditions, features, the four rating widgets and the highlighted paragraph
// from the HTML, then, unless a stop was requested, the data line. An empty page: nothing changes.
void ReadJobDetailPage(std::string_view utf8Page, JobRecord& job, const std::atomic<bool>& stopRequested);
// The same with the run's page buffers.
void ReadJobDetailPage(std::string_view utf8Page, JobRecord& job, const std::atomic<bool>& stopRequested,
                       PageBuffers& buffers);

} // namespace tovaro
