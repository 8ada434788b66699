#pragma once
// The detail page of a posting taken over from the public employment service.

#include <atomic>
#include <string>
#include <vector>

#include "extract/job_record.h"
#include "extract/page_tokens.h"

namespace tovaro {

// Reads a downloaded page (its lines as read from the file, UTF-8) into the record and marks the
// posting in 応募先, also when there are no lines or the walk was stopped.
void ReadHwJobDetailPage(const std::vector<std::string>& utf8Lines, JobRecord& job,
                         const std::atomic<bool>& stopRequested);
// The same with the run's page buffers.
void ReadHwJobDetailPage(const std::vector<std::string>& utf8Lines, JobRecord& job,
                         const std::atomic<bool>& stopRequested, PageBuffers& buffers);

} // namespace tovaro
