// A public-employment-service detail page (UTF-8 bytes) read into a record, completed and written
// as a CSV row.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "common/sjis_text.h"
#include "crawl/posting_visit.h"
#include "extract/hw_job_detail.h"
#include "extract/job_record.h"
#include "extract/page_tokens.h"
#include "fuzz_checks.h"
#include "output/row_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tovaro;
    static const SjisText caption = Utf8ToSjis("東京都 : 飲食・フード > ホールスタッフ");
    static const SjisText serviceMark = Utf8ToSjis("（ハローワーク求人）");
    const std::atomic<bool> stop{false};
    const std::string_view input = fuzz::AsText(data, size);
    JobRecord job;
    ReadHwJobDetailPage(input, job, stop);

    // The run reads with buffers kept from page to page: another page first, then this one.
    PageBuffers buffers;
    JobRecord reused;
    ReadHwJobDetailPage(input.substr(size / 2), reused, stop, buffers);
    ReleaseLargePageBuffers(buffers);
    reused.Clear();
    ReadHwJobDetailPage(input, reused, stop, buffers);
    FUZZ_CHECK(reused == job);

    FUZZ_CHECK(job[Col::ApplyTo] == serviceMark);
    CompleteJobRecord(job, caption, "https://example.test/hw-jobdetail/67890/");
    FUZZ_CHECK(fuzz::IsWellFormedRow(FormatJobRow(job), kJobColumnCount));
    return 0;
}
