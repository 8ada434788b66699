// What a run counts for its report: the pages its readers understood, the columns of its rows, the
// characters without a Shift-JIS form, and the estimate of the time left.

#include "crawl/run_tally.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/line_reader.h"
#include "common/sjis_text.h"
#include "crawl/time_left.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"
#include "output/row_format.h"

namespace tovaro {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kFixtures{TOVARO_FIXTURES_DIR};

TEST(TallyReadPage, APageFromWhichNothingWasTakenIsNotUnderstood)
{
    struct Case {
        const char* name;
        std::vector<Col> filled;
        const char* value;
        bool understood;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing",                {},                                       "x",  false},
        {"only what the run adds", {Col::Area, Col::Category, Col::PageUrl}, "x",  false},
        {"a blank value",          {Col::CompanyName},                       "  ", false},
        {"one column",             {Col::CompanyName},                       "x",  true},
        {"two columns",            {Col::CompanyName, Col::Salary},          "x",  true},
    };
    // clang-format on
    for (const Case& c : cases) {
        JobRecord job;
        for (const Col col : c.filled)
            job[col] = SjisText(std::string_view(c.value));
        PageKindTally kind;
        TallyReadPage(kind, kJobDetailColumns, job);
        EXPECT_EQ(kind.pages, 1) << c.name;
        EXPECT_EQ(kind.notUnderstood, c.understood ? 0 : 1) << c.name;
        EXPECT_EQ(kind.filled[static_cast<std::size_t>(Col::CompanyName)], c.understood ? 1 : 0) << c.name;
        EXPECT_EQ(kind.filled[static_cast<std::size_t>(Col::Area)], 0) << c.name;
    }
}

// The fixture pages, read as the run reads them: every character that became "?" in a column is
// named once with its column, however often the page shows it; one that stood only in the page's
// markup is not.
TEST(TallyUnconvertible, NamesTheColumnsTheCharactersLandedIn)
{
    struct Expected {
        Col column;
        char32_t code;
        const char* text; // as the CSV shows it, with the character, up to 12 characters either side
    };
    struct Case {
        const char* page;
        bool service;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"detail_ordinary.html",
         false,
         {{Col::JobContent, U'\U0001F35C', "ホール&キッチンスタッフ🍜まかない付き"},
          {Col::ApplyParameter, U'\U0001F35C', "🍜ラーメン好き大歓迎！まか"}}},
        {"detail_hw.html", true, {{Col::JobContent, U'\U0001F4E6', "倉庫内軽作業スタッフ📦未経験歓迎"}}},
    };
    for (const Case& c : cases) {
        // A decoration the readers do not take: not in any row. (The page's last line is its data.)
        const std::string page = "<span class=\"deco\">★😀★</span>\n" + ReadFileBytes(kFixtures / c.page);
        PageBuffers buffers;
        JobRecord job;
        const std::atomic<bool> go{false};
        if (c.service)
            ReadHwJobDetailPage(page, job, go, buffers);
        else
            ReadJobDetailPage(page, job, go, buffers);
        RunTally tally;
        TallyUnconvertible(tally, buffers.page, page, job, "https://example.test/a/");
        ASSERT_EQ(tally.unconvertible, static_cast<int>(c.expected.size())) << c.page;
        ASSERT_EQ(tally.unconvertibleExamples.size(), c.expected.size()) << c.page;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const UnconvertibleExample& e = tally.unconvertibleExamples[i];
            EXPECT_EQ(e.column, c.expected[i].column) << c.page << " " << i;
            EXPECT_EQ(e.code, c.expected[i].code) << c.page << " " << i;
            EXPECT_EQ(e.address, "https://example.test/a/");
            EXPECT_EQ(e.text, c.expected[i].text);
        }
    }
}

TEST(TallyUnconvertible, KeepsTwentyExamplesAndCountsThemAll)
{
    std::string page = "<h1>x</h1>\n";
    JobRecord job;
    for (int i = 0; i < 25; ++i) {
        page += "<p>店" + std::to_string(i) + "😀</p>\n";
        job.fields[static_cast<std::size_t>(i) % kJobColumnCount] += Utf8ToSjis("店" + std::to_string(i) + "😀");
    }
    PageTokens tokens;
    tokens.Cut(page);
    RunTally tally;
    TallyUnconvertible(tally, tokens, page, job, "a");
    EXPECT_EQ(tally.unconvertible, 25);
    EXPECT_EQ(tally.unconvertibleExamples.size(), kUnconvertibleExamples);
}

TEST(TallyRow, CountsTheColumnsWithAValueInTheFile)
{
    JobRecord job;
    job[Col::CompanyName] = Utf8ToSjis("a");
    job[Col::Salary] = Utf8ToSjis("\u3000"); // a full-width space only: written empty
    std::bitset<kJobColumnCount> filled;
    FormatJobRow(job, filled);
    RunTally tally;
    TallyRow(tally, filled);
    TallyRow(tally, filled);
    EXPECT_EQ(tally.columnsFilled[static_cast<std::size_t>(Col::CompanyName)], 2);
    EXPECT_EQ(tally.columnsFilled[static_cast<std::size_t>(Col::Salary)], 0);
    EXPECT_EQ(tally.columnsFilled[static_cast<std::size_t>(Col::JobNo)], 0);
}

TEST(EstimateTimeLeft, PagesLeftTimesTheTimeAPageTook)
{
    struct Case {
        const char* name;
        TimeLeftFigures figures;
        std::optional<std::chrono::seconds> expected;
    };
    // clang-format off
    const Case cases[] = {
        // searchesAfter, postingsInThis, leftInThis, finished, pagesOfFinished, pages, elapsed
        {"no download yet",          {3, 0, 0, 0, 0, 0, 0ms},         std::nullopt},
        {"first search: its size",   {2, 9, 5, 0, 0, 5, 5000ms},      5s + 2 * 10s},
        {"average of finished ones", {4, 10, 10, 2, 30, 31, 62000ms}, 2 * (10s + 4 * 15s)},
        {"last posting visited",     {0, 10, 0, 3, 33, 33, 33000ms},  0s},
        {"over-visited never < 0",   {0, 3, -2, 0, 0, 4, 4000ms},     0s},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(EstimateTimeLeft(c.figures), c.expected) << c.name;
}

TEST(FormatTimeLeft, RoundsUpToWholeMinutes)
{
    EXPECT_EQ(FormatTimeLeft(0s), "残り1分未満");
    EXPECT_EQ(FormatTimeLeft(59s), "残り1分未満");
    EXPECT_EQ(FormatTimeLeft(60s), "残り約 1分");
    EXPECT_EQ(FormatTimeLeft(61s), "残り約 2分");
    EXPECT_EQ(FormatTimeLeft(3600s), "残り約 1時間0分");
    EXPECT_EQ(FormatTimeLeft(4801s), "残り約 1時間21分");
}

} // namespace
} // namespace tovaro
