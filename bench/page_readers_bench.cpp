// One detail page, its lines already in memory, read into a record and formatted as its CSV line;
// and one result page walked for its total and links. The download and its pause are not measured.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/line_reader.h"
#include "common/sjis_text.h"
#include "crawl/csv_output.h"
#include "extract/job_record.h"
#include "crawl/result_list.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"

namespace tovaro {
namespace {

const std::filesystem::path kFixtures{TOVARO_FIXTURES_DIR};

std::vector<std::string> LoadPage(const char* name, benchmark::State& state)
{
    auto lines = ReadFileLines(kFixtures / name);
    if (lines.empty())
        state.SkipWithError("fixture page not found");
    return lines;
}

std::int64_t PageBytes(const std::vector<std::string>& lines)
{
    std::int64_t bytes = 0;
    for (const auto& line : lines)
        bytes += static_cast<std::int64_t>(line.size()) + 1;
    return bytes;
}

using PageReader = void (*)(const std::vector<std::string>&, JobRecord&, const std::atomic<bool>&, PageBuffers&);

void ReadPageAndFormatRow(benchmark::State& state, const char* page, const char* pageAddress, PageReader read)
{
    const auto lines = LoadPage(page, state);
    const std::string conditionText = Utf8ToSjis("東京都 : 飲食・フード > ホールスタッフ");
    const std::atomic<bool> stop{false};
    JobRecord job;
    PageBuffers buffers; // kept from page to page, as a run keeps them
    for (auto _ : state) {
        job.Clear();
        read(lines, job, stop, buffers);
        CompleteJobRecord(job, conditionText, pageAddress);
        std::string row = FormatJobRow(job);
        benchmark::DoNotOptimize(row);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * PageBytes(lines));
}

void BM_OrdinaryDetailPage(benchmark::State& state)
{
    ReadPageAndFormatRow(state, "detail_ordinary.html", "https://example.test/jobdetail/12345/", &ReadJobDetailPage);
}
BENCHMARK(BM_OrdinaryDetailPage)->Unit(benchmark::kMicrosecond);

void BM_HwDetailPage(benchmark::State& state)
{
    ReadPageAndFormatRow(state, "detail_hw.html", "https://example.test/hw-jobdetail/67890/", &ReadHwJobDetailPage);
}
BENCHMARK(BM_HwDetailPage)->Unit(benchmark::kMicrosecond);

void BM_ResultListWalk(benchmark::State& state)
{
    const auto lines = LoadPage("result_list.html", state);
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        const auto tokens = ResultLineTokens(lines);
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * PageBytes(lines));
}
BENCHMARK(BM_ResultListWalk)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tovaro

BENCHMARK_MAIN();
