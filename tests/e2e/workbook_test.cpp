// A run to a workbook (--out FILE.xlsx) keeps every promise of a CSV run: its rows are the CSV's row
// for row (with the characters the CSV turns into "?" kept), read back by a real reader; a kill or a
// stop loses nothing and --resume finishes the same workbook; --skip-known reads a workbook.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "crawl/run_journal.h"
#include "e2e_support.h"
#include "workbook_checker.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::CheckWithReader;
using test::ReaderAvailable;

// Six searches of up to six postings each; half the postings carry characters without a Shift-JIS form.
const std::vector<std::string> kConditions{"--place", "北海道",     "--place", "青森県",     "--place",
                                           "岩手県",  "--category", "0",       "--category", "販売"};
const std::vector<std::string> kSite{"--seed", "11", "--max-postings", "6", "--odd-chars-rate", "0.5"};

// A run folder whose output is a workbook.
struct WorkbookRun : RunDir {
    explicit WorkbookRun(const std::string& name) : RunDir(name) { out = appDir / "out.xlsx"; }
    fs::path Staging() const { return fs::path(out.string() + ".rows"); }
};

// The CSV of an uninterrupted run against the site at `base`, in `run`; the start of what the
// checker says when a workbook holds the same rows.
std::string RunCsv(const RunDir& run, const std::string& base, std::vector<std::string> more = {})
{
    auto args = kConditions;
    args.insert(args.end(), more.begin(), more.end());
    const auto result = RunCli(run.Args(base, args));
    EXPECT_EQ(result.status, 0) << result.stderrText;
    return "rows=" + std::to_string(ReadCsv(run.out).rows.size() - 1) + " kept=";
}

TEST(CliWorkbook, RowsEqualTheCsvRunsWithEveryCharacterKept)
{
    if (!ReaderAvailable())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    RunDir csvRun("workbook-csv");
    WorkbookRun run("workbook-whole");
    SampleSite site(run.truth, kSite);
    const std::string same = RunCsv(csvRun, site.BaseUrl());
    auto args = kConditions;
    args.insert(args.end(), {"--report", (run.appDir / "report.html").string()});
    const auto result = RunCli(run.Args(site.BaseUrl(), args));
    ASSERT_EQ(result.status, 0) << result.stderrText;

    const std::string check = CheckWithReader(run.out, csvRun.out);
    EXPECT_EQ(check.rfind(same, 0), 0u) << check;
    EXPECT_EQ(check.find("kept=0 "), std::string::npos) << "the site's odd characters were not kept: " << check;
    EXPECT_TRUE(fs::exists(run.appDir / "report.html"));
    // A completed run leaves the workbook only.
    EXPECT_FALSE(fs::exists(run.Staging()));
    EXPECT_FALSE(fs::exists(JournalPath(run.out)));
}

TEST(CliWorkbook, KilledOrStoppedThenResumedGivesTheSameWorkbook)
{
    if (!ReaderAvailable())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    RunDir csvRun("workbook-resume-csv");
    WorkbookRun run("workbook-resume");
    SampleSite site(run.truth, kSite);
    const std::string same = RunCsv(csvRun, site.BaseUrl(), {"--unique"});
    auto conditions = kConditions;
    conditions.insert(conditions.end(), {"--pace-ms", "30", "--unique"});
    {
        // Ctrl-C: the workbook holds the rows so far; staging file and journal stay for --resume.
        const std::size_t before = RequestsServed(run.truth);
        Child cli(CliCommand(run.Args(site.BaseUrl(), conditions)), false);
        ASSERT_TRUE(WaitForRequests(run.truth, before + 5, 20s));
        cli.Signal(SIGINT);
        ASSERT_EQ(cli.Wait(20s), 2);
    }
    ASSERT_TRUE(fs::exists(run.Staging()));
    ASSERT_TRUE(fs::exists(JournalPath(run.out)));
    EXPECT_EQ(CheckWithReader(run.out, "").rfind("rows=", 0), 0u) << "a stopped run's workbook opens";

    // Each resume is killed once the site has served it a random few requests, so every part gets
    // somewhere however slowly the machine starts a program, and the kills land at varied points.
    std::mt19937 random(20261213);
    int kills = 0;
    for (;;) {
        auto args = conditions;
        args.push_back("--resume");
        const std::size_t target = RequestsServed(run.truth) + std::uniform_int_distribution<>(1, 6)(random);
        Child cli(CliCommand(run.Args(site.BaseUrl(), args)), false);
        std::optional<int> status;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!(status = cli.Wait(10ms)) && RequestsServed(run.truth) < target)
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a resume made no request";
        if (!status)
            status = cli.Wait(std::chrono::milliseconds(std::uniform_int_distribution<>(0, 30)(random)));
        if (status) {
            ASSERT_EQ(*status, 0);
            break;
        }
        cli.Signal(SIGKILL);
        cli.Wait(5s);
        ASSERT_LT(++kills, 60) << "the run never completes";
    }
    const std::string check = CheckWithReader(run.out, csvRun.out);
    EXPECT_EQ(check.rfind(same, 0), 0u) << check << " after " << kills << " kill(s)";
    EXPECT_FALSE(fs::exists(run.Staging()));
    EXPECT_FALSE(fs::exists(JournalPath(run.out)));
}

TEST(CliWorkbook, SkipKnownReadsAWorkbook)
{
    WorkbookRun run("workbook-known");
    SampleSite site(run.truth, kSite);
    ASSERT_EQ(RunCli(run.Args(site.BaseUrl(), kConditions)).status, 0);

    RunDir again("workbook-known-again");
    auto args = kConditions;
    args.insert(args.end(), {"--skip-known", run.out.string()});
    const auto result = RunCli(again.Args(site.BaseUrl(), args));
    EXPECT_EQ(ReadCsv(again.out).rows.size(), 1u) << "every posting is in the workbook: " << result.stderrText;

    // A file named like a workbook that is none of ours is refused before anything is written.
    fs::copy_file(again.out, again.appDir / "not-ours.xlsx");
    args = kConditions;
    args.insert(args.end(), {"--skip-known", (again.appDir / "not-ours.xlsx").string()});
    const auto refused = RunCli(again.Args(site.BaseUrl(), args));
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.stderrText.find("not-ours.xlsx"), std::string::npos) << refused.stderrText;
}

// Excel moves a workbook's texts into shared strings when a user saves it again; LibreOffice does the
// same. The postings of such a workbook are skipped exactly as the original's are.
TEST(CliWorkbook, SkipKnownReadsAWorkbookSavedAgainBySpreadsheet)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        FAIL() << "LibreOffice (soffice) is not installed; scripts/install-deps.sh installs it";
    WorkbookRun known("workbook-resaved");
    SampleSite site(known.truth, kSite);
    // The postings of one prefecture are known; the run after it takes all three.
    ASSERT_EQ(RunCli(known.Args(site.BaseUrl(), {"--place", "北海道", "--category", "0", "--category", "販売"})).status,
              0);
    const fs::path resavedDir = known.appDir / "resaved";
    const std::string command = "cd '" + known.appDir.string() + "' && soffice -env:UserInstallation=file://" +
                                (known.appDir / "profile").string() + " --headless --convert-to xlsx --outdir '" +
                                resavedDir.string() + "' '" + known.out.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path resaved = resavedDir / "out.xlsx";
    ASSERT_TRUE(fs::exists(resaved));

    std::vector<std::vector<std::vector<std::string>>> rows;
    for (const fs::path& skipped : {fs::path(), known.out, resaved}) {
        RunDir again("workbook-resaved-again");
        auto args = kConditions;
        if (!skipped.empty())
            args.insert(args.end(), {"--skip-known", skipped.string()});
        const auto result = RunCli(again.Args(site.BaseUrl(), args));
        EXPECT_EQ(result.status, 0) << result.stderrText;
        rows.push_back(ReadCsv(again.out).rows);
    }
    EXPECT_LT(rows[1].size(), rows[0].size()) << "the known postings are skipped";
    EXPECT_GT(rows[1].size(), 1u) << "and only they";
    EXPECT_EQ(rows[2], rows[1]) << "the saved-again workbook skips the same postings";
}

} // namespace
} // namespace tovaro::e2e
