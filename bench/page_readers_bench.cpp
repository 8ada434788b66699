// One detail page, its bytes as downloaded already in memory, read into a record, counted for the
// run's report and formatted as its CSV line; and one result page walked for its total and links. The download and its
// pause are not measured.

#include <atomic>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/line_reader.h"
#include "common/sjis_text.h"
#include "crawl/posting_visit.h"
#include "crawl/result_list.h"
#include "crawl/run_tally.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"
#include "extract/job_record.h"
#include "output/row_format.h"

namespace tovaro {
namespace {

const std::filesystem::path kFixtures{TOVARO_FIXTURES_DIR};

std::string LoadPage(const char* name, benchmark::State& state)
{
    std::string page = ReadFileBytes(kFixtures / name);
    if (page.empty())
        state.SkipWithError("fixture page not found");
    return page;
}

std::int64_t PageBytes(const std::string& page)
{
    return static_cast<std::int64_t>(page.size());
}

using PageReader = void (*)(std::string_view, JobRecord&, const std::atomic<bool>&, PageBuffers&);

// As a run does it: the page read, what the report counts of it, the row formatted and counted.
void ReadPageAndFormatRow(benchmark::State& state, const char* page, const char* pageAddress, PageReader read,
                          std::span<const Col> readerColumns)
{
    const std::string bytes = LoadPage(page, state);
    const SjisText conditionText = Utf8ToSjis("東京都 : 飲食・フード > ホールスタッフ");
    const std::atomic<bool> stop{false};
    JobRecord job;
    PageBuffers buffers; // kept from page to page, as a run keeps them
    RunTally tally;
    for (auto _ : state) {
        job.Clear();
        read(bytes, job, stop, buffers);
        TallyReadPage(tally.ordinaryPages, readerColumns, job);
        CompleteJobRecord(job, conditionText, pageAddress);
        std::bitset<kJobColumnCount> filled;
        std::string row = FormatJobRow(job, filled);
        TallyRow(tally, filled);
        if (!buffers.page.Unconvertible().empty())
            TallyUnconvertible(tally, buffers.page, bytes, job, pageAddress);
        benchmark::DoNotOptimize(row);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * PageBytes(bytes));
}

void BM_OrdinaryDetailPage(benchmark::State& state)
{
    ReadPageAndFormatRow(state, "detail_ordinary.html", "https://example.test/jobdetail/12345/", &ReadJobDetailPage,
                         kJobDetailColumns);
}
BENCHMARK(BM_OrdinaryDetailPage)->Unit(benchmark::kMicrosecond);

void BM_HwDetailPage(benchmark::State& state)
{
    ReadPageAndFormatRow(state, "detail_hw.html", "https://example.test/hw-jobdetail/67890/", &ReadHwJobDetailPage,
                         kHwJobDetailColumns);
}
BENCHMARK(BM_HwDetailPage)->Unit(benchmark::kMicrosecond);

void BM_ResultListWalk(benchmark::State& state)
{
    const std::string bytes = LoadPage("result_list.html", state);
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        const SjisText line = ResultLine(bytes);
        const SjisView tokens = line;
        const int total = ReadListTotal(tokens, stop);
        int listDone = 0;
        std::size_t pathBytes = 0;
        WalkResultLinks(tokens, listDone, total, stop, [&](const DetailLink& link) {
            pathBytes += link.path.size();
            ++listDone;
            return true;
        });
        benchmark::DoNotOptimize(pathBytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * PageBytes(bytes));
}
BENCHMARK(BM_ResultListWalk)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tovaro

BENCHMARK_MAIN();
