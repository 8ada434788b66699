// The posting book at 1,000,000 postings: looking a posting up, recording one (each call its own
// transaction, as a run records), opening the book (with its page check) and exporting it whole.
// The book is built once in the temporary directory (ten runs of 100,000 postings, in batches of
// 10,000) and kept for later runs; recording adds to it, so its size is reported from the first
// build. Peak memory is measured from outside (/usr/bin/time -v with --benchmark_filter=BM_Export).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

#include "leads/posting_book.h"

namespace tovaro {
namespace {

constexpr int kPostings = 1000000;
constexpr int kRuns = 10;
constexpr int kBatch = 10000;
const std::string kConditions = "東京都/飲食・フード complete";

std::string Address(std::int64_t i)
{
    return "https://tovaro.jp/jobdetail/" + std::to_string(100000000 + i) + "/";
}

// A posting as the site shows a full one (1.3 to 1.5 kB in UTF-8): Japanese text in most columns,
// line breaks in the long ones; the numbers differ from posting to posting.
Utf8Row SampleRow(std::int64_t i)
{
    Utf8Row row;
    const std::string n = std::to_string(i);
    row[Col::JobNo] = std::to_string(100000000 + i);
    row[Col::Area] = "東京都";
    row[Col::Category] = "飲食・フード > ホールスタッフ";
    row[Col::ApplyTo] = "株式会社トヴァロフーズ" + n + "（カフェ・ド・トヴァロ新宿南口店）";
    row[Col::JobContent] = "お客様のご案内、オーダー取り、料理の提供、レジ、簡単な清掃をお願いします。\n"
                           "未経験の方も先輩スタッフが丁寧に教えますので安心してください。\n"
                           "ランチタイムのみ、ディナータイムのみの勤務も相談できます。";
    for (std::int64_t k = 0; k < i % 5; ++k)
        row[Col::JobContent] += "\n週末のみの勤務も歓迎します。";
    row[Col::EmploymentTerms] = "アルバイト・パート\n試用期間あり（3ヶ月、同条件）";
    row[Col::JobType] = "カフェのホールスタッフ";
    row[Col::Salary] = "時給" + std::to_string(1000 + i % 700) + "円～1,500円\n22時以降は時給25%アップ";
    row[Col::WorkHours] = "9:00～23:00の間で実働4時間以上\n週2日、1日4時間からOK";
    row[Col::WorkPlace] = "東京都新宿区西新宿1-" + std::to_string(i % 50) +
                          "-3 トヴァロビル1階\nJR新宿駅南口より徒歩3分";
    row[Col::WorkConditions] = "交通費規定支給、制服貸与、まかないあり、社員登用あり";
    row[Col::Features] = "未経験OK／主婦(夫)歓迎／学生歓迎／シフト自由";
    row[Col::AgeGroup] = "20代";
    row[Col::GenderRatio] = "女性が多い";
    row[Col::WorkStyle] = "チームで協力";
    row[Col::Atmosphere] = "和気あいあい";
    row[Col::ApplyParameter] = "応募は\"お気軽に\"どうぞ";
    row[Col::DedicatedPhone] = "050-" + std::to_string(1000 + i % 9000) + "-5678";
    row[Col::CompanyName] = "株式会社トヴァロフーズ" + n;
    row[Col::CompanyBusiness] = "飲食店の経営（カフェ、レストラン 全国42店舗）";
    row[Col::CompanyRepresentative] = "代表取締役 山田 太郎";
    row[Col::CompanyAddress] = "東京都渋谷区渋谷2-3-" + std::to_string(i % 40);
    row[Col::CompanyPhone] = "03-" + std::to_string(1000 + i % 9000) + "-5678";
    row[Col::CompanyFax] = "03-1234-5679";
    row[Col::CompanyUrl] = "https://www.example.co.jp/" + n + "/";
    row[Col::ApplyContact] = "採用担当 佐藤";
    row[Col::PostedFrom] = "2024/04/01";
    row[Col::PostedUntil] = "2024/04/28";
    row[Col::PageUrl] = Address(i);
    return row;
}

BookTime At(std::int64_t seconds)
{
    return BookTime(std::chrono::seconds(1700000000 + seconds));
}

std::filesystem::path BookPath()
{
    return std::filesystem::temp_directory_path() / "tovaro_posting_book_bench_1m_v3.db";
}

// Builds the book under a name of its own and renames it when whole, so that a book of the final
// name always holds every posting.
bool BuildBook(const std::filesystem::path& path)
{
    const std::filesystem::path part = path.string() + ".part";
    std::error_code ec;
    std::filesystem::remove(part, ec);
    {
        BookOpening opening = PostingBook::Open(part);
        if (!opening)
            return false;
        PostingBook& book = *opening.book;
        std::int64_t i = 0;
        for (int r = 0; r < kRuns; ++r) {
            const auto run = book.BeginRun(kConditions, At(i), true);
            if (!run)
                return false;
            for (int b = 0; b < kPostings / kRuns / kBatch; ++b) {
                if (!book.BeginBatch())
                    return false;
                for (int k = 0; k < kBatch; ++k, ++i)
                    if (!book.RecordFetched(*run, Address(i), SampleRow(i), At(i)))
                        return false;
                if (!book.CommitBatch())
                    return false;
            }
            if (!book.FinishRun(*run, At(i)))
                return false;
        }
    }
    std::filesystem::rename(part, path, ec);
    return !ec;
}

// The one handle on the book (a handle holds the book alone), opened on first use; null, with the
// benchmark skipped, when the book cannot be built or opened.
std::unique_ptr<PostingBook>& Book(benchmark::State& state)
{
    static std::unique_ptr<PostingBook> book = [] {
        const auto path = BookPath();
        if (!std::filesystem::exists(path) && !BuildBook(path))
            return std::unique_ptr<PostingBook>();
        BookOpening opening = PostingBook::Open(path);
        if (!opening)
            std::fprintf(stderr, "%s\n", opening.failure.error.c_str());
        return std::move(opening.book);
    }();
    if (!book)
        state.SkipWithError("cannot build the book");
    return book;
}

// The bytes the book takes per posting, from the first build (recording benchmarks add to it).
void BM_BookSize(benchmark::State& state)
{
    if (!Book(state))
        return;
    static const auto bytes = std::filesystem::file_size(BookPath());
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes);
    state.counters["bytes_per_posting"] = static_cast<double>(bytes) / kPostings;
    state.counters["row_bytes_utf8"] = [] {
        std::size_t n = 0;
        for (std::int64_t i = 0; i < 1000; ++i)
            for (const auto& f : SampleRow(i).fields)
                n += f.size();
        return static_cast<double>(n) / 1000;
    }();
}
BENCHMARK(BM_BookSize)->Iterations(1);

// Opening the book: the exclusive lock, the page check of the whole file (PRAGMA quick_check) and
// the switch to write-ahead; the close before each open folds back what was written.
void BM_Open(benchmark::State& state)
{
    auto& book = Book(state);
    if (!book)
        return;
    for (auto _ : state) {
        book.reset();
        BookOpening opening = PostingBook::Open(BookPath());
        if (!opening) {
            state.SkipWithError(opening.failure.error.c_str());
            return;
        }
        book = std::move(opening.book);
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Holds() for addresses spread over the book; Arg 1: addresses the book does not hold.
void BM_Holds(benchmark::State& state)
{
    auto& book = Book(state);
    if (!book)
        return;
    std::mt19937_64 random(7);
    const std::int64_t offset = state.range(0) ? 2 * kPostings : 0;
    for (auto _ : state) {
        const std::string address = Address(offset + static_cast<std::int64_t>(random() % kPostings));
        const auto held = book->Holds(address);
        if (!held || *held != (offset == 0)) {
            state.SkipWithError("wrong answer");
            return;
        }
    }
}
BENCHMARK(BM_Holds)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// RecordListed for postings spread over the book, each its own transaction, in a run of its own.
void BM_RecordListed(benchmark::State& state)
{
    auto& book = Book(state);
    if (!book)
        return;
    const auto run = book->BeginRun(kConditions, At(2 * kPostings), true);
    std::mt19937_64 random(11);
    for (auto _ : state)
        if (!book->RecordListed(*run, Address(static_cast<std::int64_t>(random() % kPostings)), At(2 * kPostings))) {
            state.SkipWithError("cannot record");
            return;
        }
    (void)book->FinishRun(*run, At(2 * kPostings));
}
BENCHMARK(BM_RecordListed)->Unit(benchmark::kMicrosecond)->UseRealTime();

// RecordFetched of postings the book does not hold (new ones, the row encoded), each its own
// transaction.
void BM_RecordFetchedNew(benchmark::State& state)
{
    auto& book = Book(state);
    if (!book)
        return;
    const auto run = book->BeginRun(kConditions + " new", At(3 * kPostings), false);
    std::int64_t next = 10 * static_cast<std::int64_t>(kPostings) + 1000000 * *run;
    const Utf8Row row = SampleRow(next);
    for (auto _ : state)
        if (!book->RecordFetched(*run, Address(next++), row, At(3 * kPostings))) {
            state.SkipWithError("cannot record");
            return;
        }
    (void)book->FinishRun(*run, At(3 * kPostings));
}
BENCHMARK(BM_RecordFetchedNew)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole book exported: every posting's row decoded and handed over, in first-seen order.
void BM_Export(benchmark::State& state)
{
    auto& book = Book(state);
    if (!book)
        return;
    std::int64_t rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        const auto handed = book->ForEach({}, [&](const BookPosting& p) {
            bytes += p.values[Col::JobContent].size();
            return true;
        });
        if (!handed || *handed < kPostings) {
            state.SkipWithError("cannot export");
            return;
        }
        rows += *handed;
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The postings first seen since a time: the last tenth of the book (and what recording added).
void BM_ExportSince(benchmark::State& state)
{
    auto& book = Book(state);
    if (!book)
        return;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const auto handed = book->ForEach({BookSelection::Kind::FirstSeenFrom, At(kPostings / 10 * 9)},
                                          [](const BookPosting&) { return true; });
        if (!handed) {
            state.SkipWithError("cannot export");
            return;
        }
        rows += *handed;
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ExportSince)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tovaro

BENCHMARK_MAIN();
