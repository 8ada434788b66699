#pragma once
// The data line of an ordinary detail page: the page data as script text on the page's last line.

#include <atomic>
#include <string_view>

#include "common/text_helpers.h"
#include "extract/job_record.h"

namespace tovaro {

// Fills the job number, titles, salary, hours, company, telephone, fax, home page, contact and dates
// from the data line. Never clears a field; stops after the current item on a stop request.
void ParseJobData(SjisView dataLine, JobRecord& job, const std::atomic<bool>& stopRequested);
// The same with `items`, a reader kept from page to page. The line is cut into items only as far as
// the walk goes (it ends at the contact person's key).
void ParseJobData(SjisView dataLine, JobRecord& job, const std::atomic<bool>& stopRequested, DelimitedReader& items);

} // namespace tovaro
