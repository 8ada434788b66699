// The page addresses of an earlier CSV file read into the set of known postings, and the set's Add and
// Contains. The CSV file (1,000,000 rows of about 1 KB, written by FormatJobRow) is made once in the
// temporary directory and kept for later runs; peak memory is measured from outside
// (/usr/bin/time -v with --benchmark_filter=BM_ReadKnownPostings).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/sjis_text.h"
#include "extract/job_record.h"
#include "output/known_postings.h"
#include "output/row_format.h"

namespace tovaro {
namespace {

constexpr int kRows = 1000000;

std::string Address(int i)
{
    return "https://tovaro.jp/jobdetail/" + std::to_string(100000000 + i) + "/";
}

// A posting as the site shows one: Japanese text in most columns, line breaks in the long ones, now and
// then a quoted word or a value a spreadsheet would take for a formula.
JobRecord SampleJob()
{
    JobRecord job;
    auto set = [&job](Col c, const char* utf8) { job[c] = Utf8ToSjis(utf8); };
    set(Col::Area, "東京都");
    set(Col::Category, "飲食・フード > ホールスタッフ");
    set(Col::ApplyTo, "株式会社トヴァロフーズ（カフェ・ド・トヴァロ新宿南口店）");
    set(Col::JobContent, "お客様のご案内、オーダー取り、料理の提供、レジ、簡単な清掃をお願いします。\n"
                         "未経験の方も先輩スタッフが丁寧に教えますので安心してください。\n"
                         "ランチタイムのみ、ディナータイムのみの勤務も相談できます。");
    set(Col::EmploymentTerms, "アルバイト・パート\n試用期間あり（3ヶ月、同条件）");
    set(Col::JobType, "カフェのホールスタッフ");
    set(Col::Salary, "時給1,200円～1,500円\n22時以降は時給25%アップ");
    set(Col::WorkHours, "9:00～23:00の間で実働4時間以上\n週2日、1日4時間からOK");
    set(Col::WorkPlace, "東京都新宿区西新宿1-2-3 トヴァロビル1階\nJR新宿駅南口より徒歩3分");
    set(Col::WorkConditions, "交通費規定支給、制服貸与、まかないあり、社員登用あり");
    set(Col::Features, "未経験OK／主婦(夫)歓迎／学生歓迎／シフト自由");
    set(Col::AgeGroup, "20代");
    set(Col::GenderRatio, "女性が多い");
    set(Col::WorkStyle, "チームで協力");
    set(Col::Atmosphere, "和気あいあい");
    set(Col::ApplyParameter, "応募は\"お気軽に\"どうぞ");
    set(Col::DedicatedPhone, "050-1234-5678");
    set(Col::CompanyName, "株式会社トヴァロフーズ");
    set(Col::CompanyBusiness, "飲食店の経営（カフェ、レストラン 全国42店舗）");
    set(Col::CompanyRepresentative, "代表取締役 山田 太郎");
    set(Col::CompanyAddress, "東京都渋谷区渋谷2-3-4");
    set(Col::CompanyPhone, "03-1234-5678");
    set(Col::CompanyFax, "03-1234-5679");
    set(Col::CompanyUrl, "https://www.example.co.jp/");
    set(Col::ApplyContact, "採用担当 佐藤");
    set(Col::PostedFrom, "2024/04/01");
    set(Col::PostedUntil, "2024/04/28");
    return job;
}

// Writes the file under a name of this process and renames it when whole, so that a file of the final
// name is always complete.
bool WriteSampleCsv(const std::filesystem::path& path)
{
    const std::filesystem::path part = path.string() + "." + std::to_string(::getpid());
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (out == nullptr)
        return false;
    JobRecord job = SampleJob();
    const SjisText formulaLike = Utf8ToSjis("=\"x\"");
    const std::string header = CsvHeaderLine();
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    for (int i = 0; ok && i < kRows; ++i) {
        job[Col::JobNo] = SjisText(std::to_string(1000000 + i)); // ASCII: the same bytes in both
        job[Col::WorkStyle] = (i % 7 == 0) ? formulaLike : SjisText();
        job[Col::PageUrl] = SjisText(Address(i));
        const std::string row = FormatJobRow(job);
        ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    ok = std::fclose(out) == 0 && ok;
    std::error_code ec;
    if (ok)
        std::filesystem::rename(part, path, ec);
    if (!ok || ec)
        std::filesystem::remove(part, ec);
    return ok && !ec;
}

const std::filesystem::path& SampleCsv()
{
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / "tovaro_known_bench_1m_v1.csv";
        return std::filesystem::exists(p) || WriteSampleCsv(p) ? p : std::filesystem::path();
    }();
    return path;
}

void BM_ReadKnownPostings(benchmark::State& state)
{
    const std::filesystem::path& csv = SampleCsv();
    if (csv.empty()) {
        state.SkipWithError("cannot write the sample CSV file");
        return;
    }
    KnownPostingsReader reader(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        KnownPostings known;
        const Status status = reader.Read(csv, known);
        if (!status || known.Size() != kRows) {
            state.SkipWithError(status ? "wrong number of addresses" : status.Error().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(csv)));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_ReadKnownPostings)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(KnownPostingsReader::kDefaultBlockBytes)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The addresses of the file, and as many that are not in it, in one buffer.
struct Addresses {
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::string_view operator[](std::size_t i) const
    {
        const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};

const Addresses& SampleAddresses()
{
    static const Addresses all = [] {
        Addresses a;
        for (int i = 0; i < 2 * kRows; ++i) {
            a.bytes += Address(i);
            a.ends.push_back(static_cast<std::uint32_t>(a.bytes.size()));
        }
        return a;
    }();
    return all;
}

void BM_KnownPostingsAdd(benchmark::State& state)
{
    const Addresses& addresses = SampleAddresses();
    for (auto _ : state) {
        KnownPostings known;
        for (std::size_t i = 0; i < kRows; ++i)
            known.Add(addresses[i]);
        benchmark::DoNotOptimize(known.Size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_KnownPostingsAdd)->Unit(benchmark::kMillisecond);

// Half the addresses asked for are in the set of 1,000,000, half are not.
void BM_KnownPostingsContains(benchmark::State& state)
{
    const Addresses& addresses = SampleAddresses();
    KnownPostings known;
    for (std::size_t i = 0; i < kRows; ++i)
        known.Add(addresses[i]);
    std::size_t found = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < 2 * kRows; i += 2)
            found += known.Contains(addresses[i]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_KnownPostingsContains)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tovaro

BENCHMARK_MAIN();
