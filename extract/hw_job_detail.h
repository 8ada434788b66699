#pragma once
// The detail page of a posting taken over from the public employment service.

#include <atomic>
#include <string>
#include <string_view>

#include "extract/job_record.h"
#include "extract/page_tokens.h"

namespace tovaro {

// Reads a downloaded page (its bytes, UTF-8 as the site sent them) into the record and marks the
// posting in 応募先, also when the page is empty or the walk was stopped.
void ReadHwJobDetailPage(std::string_view utf8Page, JobRecord& job, const std::atomic<bool>& stopRequested);
// The same with the run's page buffers.
void ReadHwJobDetailPage(std::string_view utf8Page, JobRecord& job, const std::atomic<bool>& stopRequested,
                         PageBuffers& buffers);

// The columns this reader fills from what it finds on the page (the others come from the search,
// the page's address or a fixed mark).
inline constexpr Col kHwJobDetailColumns[] = {
    Col::JobNo,  Col::CompanyName, Col::JobContent, Col::EmploymentTerms, Col::WorkConditions,
    Col::Salary, Col::WorkHours,   Col::WorkPlace,  Col::CompanyBusiness, Col::CompanyAddress,
};

} // namespace tovaro
