// The data line of an ordinary detail page (Shift-JIS bytes) into a record and its CSV row.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "crawl/csv_output.h"
#include "crawl/job_record.h"
#include "extract/job_data.h"
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tovaro;
    const std::atomic<bool> stop{false};
    JobRecord job;
    ParseJobData(fuzz::AsText(data, size), job, stop);
    FUZZ_CHECK(fuzz::IsWellFormedRow(FormatJobRow(job), kJobColumnCount));
    return 0;
}
