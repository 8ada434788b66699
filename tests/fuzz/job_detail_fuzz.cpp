// An ordinary detail page (UTF-8 bytes) read into a record, completed and written as a CSV row.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/line_reader.h"
#include "common/sjis_text.h"
#include "crawl/csv_output.h"
#include "crawl/job_record.h"
#include "extract/job_detail.h"
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tovaro;
    static const std::string caption = Utf8ToSjis("東京都 : 飲食・フード > ホールスタッフ");
    const std::atomic<bool> stop{false};
    JobRecord job;
    ReadJobDetailPage(SplitLines(std::string(fuzz::AsText(data, size))), job, stop);
    CompleteJobRecord(job, caption, "https://example.test/jobdetail/12345/");
    FUZZ_CHECK(fuzz::IsWellFormedRow(FormatJobRow(job), kJobColumnCount));
    return 0;
}
