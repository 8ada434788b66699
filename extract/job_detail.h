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

// The columns this reader fills from what it finds on the page (the others come from the search,
// the page's address or a fixed mark).
inline constexpr Col kJobDetailColumns[] = {
    Col::ApplyParameter,
    Col::WorkPlace,
    Col::Features,
    Col::WorkConditions,
    Col::AgeGroup,
    Col::GenderRatio,
    Col::WorkStyle,
    Col::Atmosphere,
    Col::JobNo,
    Col::ApplyTo,
    Col::JobContent,
    Col::EmploymentTerms,
    Col::JobType,
    Col::Salary,
    Col::WorkHours,
    Col::DedicatedPhone,
    Col::CompanyName,
    Col::CompanyBusiness,
    Col::CompanyRepresentative,
    Col::CompanyAddress,
    Col::CompanyPhone,
    Col::CompanyFax,
    Col::CompanyUrl,
    Col::ApplyContact,
    Col::PostedFrom,
    Col::PostedUntil,
};

} // namespace tovaro
