// The data line of an ordinary detail page (Shift-JIS bytes) into a record and its CSV row.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_helpers.h"
#include "extract/job_data.h"
#include "extract/job_record.h"
#include "fuzz_checks.h"
#include "output/row_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tovaro;
    const std::atomic<bool> stop{false};
    const std::string_view input = fuzz::AsText(data, size);
    JobRecord job;
    ParseJobData(SjisView(input), job, stop);

    // With the item buffer kept from line to line: another line first, then this one.
    DelimitedReader items;
    JobRecord reused;
    ParseJobData(SjisView(input.substr(size / 2)), reused, stop, items);
    reused.Clear();
    ParseJobData(SjisView(input), reused, stop, items);
    FUZZ_CHECK(reused == job);

    FUZZ_CHECK(fuzz::IsWellFormedRow(FormatJobRow(job), kJobColumnCount));
    return 0;
}
