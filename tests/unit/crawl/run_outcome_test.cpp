// How a finished run is classified and told: every outcome, with and without failed pages, to its
// report name, exit status, window message and icon; and the stop and counts that decide the outcome.

#include "crawl/run_outcome.h"

#include <string>

#include <gtest/gtest.h>

namespace tovaro {
namespace {

TEST(ClassifyRun, EveryOutcomeWithAndWithoutFailedPages)
{
    struct Case {
        RunOutcome outcome;
        bool failedPages;
        bool outputOpened;
        const char* reportName;
        CliExit exit;
        bool message; // the window shows an end message
        bool offerToOpen;
        bool warning; // ... with the warning icon
    };
    // clang-format off
    const Case cases[] = {
        {RunOutcome::RowsWritten,          false, true,  "rows",                   kExitRows,            true,  true,  false},
        {RunOutcome::RowsWritten,          true,  true,  "finished-with-failures", kExitFailedPages,     true,  true,  true },
        {RunOutcome::NothingFound,         false, true,  "nothing-found",          kExitNothingFound,    true,  false, false},
        {RunOutcome::NothingFound,         true,  true,  "finished-with-failures", kExitFailedPages,     true,  false, true },
        {RunOutcome::StoppedByUser,        false, true,  "stopped",                kExitStopped,         false, false, false},
        {RunOutcome::StoppedByUser,        true,  true,  "stopped",                kExitStopped,         false, false, false},
        {RunOutcome::ClosedDuringRun,      false, true,  "stopped",                kExitStopped,         false, false, false},
        {RunOutcome::ClosedDuringRun,      true,  true,  "stopped",                kExitStopped,         false, false, false},
        {RunOutcome::SiteUnreachable,      false, true,  "site-unreachable",       kExitSiteUnreachable, true,  false, true },
        {RunOutcome::SiteUnreachable,      true,  true,  "site-unreachable",       kExitSiteUnreachable, true,  false, true },
        {RunOutcome::SiteStoppedAnswering, false, true,  "site-unreachable",       kExitSiteUnreachable, true,  false, true },
        {RunOutcome::SiteStoppedAnswering, true,  true,  "site-unreachable",       kExitSiteUnreachable, true,  false, true },
        {RunOutcome::OutputFailed,         false, false, "output-failed",          kExitOutputFile,      true,  false, true },
        {RunOutcome::OutputFailed,         true,  true,  "output-failed",          kExitOutputFile,      true,  false, true },
    };
    // clang-format on
    for (const Case& c : cases) {
        RunResult result;
        result.outcome = c.outcome;
        result.outputOpened = c.outputOpened;
        if (c.failedPages)
            result.failedPages.push_back({"http://127.0.0.1/x/", "HTTP 503"});
        const RunEnding& ending = ClassifyRun(result);
        const std::string trace = std::string(c.reportName) + (c.failedPages ? " with failed pages" : "");
        EXPECT_EQ(ending.reportName, c.reportName) << trace;
        EXPECT_EQ(ending.exitStatus, c.exit) << trace;
        EXPECT_FALSE(ending.reportText.empty()) << trace;
        EXPECT_EQ(!ending.windowTitle.empty(), c.message) << trace;
        EXPECT_EQ(!ending.windowText.empty(), c.message) << trace;
        EXPECT_EQ(ending.offerToOpen, c.offerToOpen) << trace;
        EXPECT_EQ(ending.windowWarning, c.warning) << trace;
        EXPECT_EQ(ending.statusResumable, c.outcome == RunOutcome::StoppedByUser) << trace;
    }
}

TEST(ClassifyRun, TheOutputFileIsToldApartByWhetherItWasOpened)
{
    RunResult result;
    result.outcome = RunOutcome::OutputFailed;
    EndingValues values;
    values.rows = "7";
    values.path = "/x/out.csv";
    EXPECT_EQ(FillEndingText(ClassifyRun(result).windowText, values),
              "保存先のファイルを作成できませんでした。\n/x/out.csv");
    result.outputOpened = true;
    EXPECT_EQ(FillEndingText(ClassifyRun(result).windowText, values),
              "保存先のファイルに書き込めなくなったため、取得を中断しました（7件保存済み）。\n/x/out.csv");
}

// A site that stopped answering, or that answered each failed page of the row with an error: the
// window and the report say which.
TEST(ClassifyRun, ASiteThatAnsweredWithErrorsIsToldApartFromOneThatStoppedAnswering)
{
    RunResult result;
    result.outcome = RunOutcome::SiteStoppedAnswering;
    EndingValues values;
    values.site = "http://site";
    values.status = "500";
    const std::string silent = FillEndingText(ClassifyRun(result).windowText, values);
    EXPECT_TRUE(silent.starts_with("サイトからの応答がなくなったため、取得を中断しました。")) << silent;
    result.stoppingStatus = 500;
    const RunEnding& errors = ClassifyRun(result);
    EXPECT_TRUE(
        FillEndingText(errors.windowText, values)
            .starts_with("サイトがエラー（HTTP 500）を続けて返したため、取得を中断しました。\n接続先: http://site"));
    EXPECT_EQ(errors.reportText, "サイトがエラーを返し続けたため途中で終了しました");
    EXPECT_EQ(errors.exitStatus, kExitSiteUnreachable);
}

TEST(FillEndingText, FillsEachPlaceholderOnceAndLeavesTheRest)
{
    EndingValues values;
    values.rows = "3";
    values.site = "{rows}"; // a value is not filled in again
    values.failed = "F\n";
    EXPECT_EQ(FillEndingText("{failed}{site}: {rows} {unknown} {", values), "F\n{rows}: 3 {unknown} {");
    EXPECT_EQ(FillEndingText("", values), "");
}

TEST(DecideOutcome, AStopOrAFailureOutranksWhatTheCountsSay)
{
    struct Case {
        const char* name;
        StopReason stop;
        int tried, reached, rows;
        bool siteStopped;
        const char* outputError;
        RunOutcome expected;
    };
    // clang-format off
    const Case cases[] = {
        {"close over everything",   StopReason::Close, 5, 0, 0, true,  "full", RunOutcome::ClosedDuringRun},
        {"output over a cancel",    StopReason::User,  5, 5, 2, false, "full", RunOutcome::OutputFailed},
        {"cancel",                  StopReason::User,  5, 0, 0, false, "",     RunOutcome::StoppedByUser},
        {"nothing reached",         StopReason::None,  5, 0, 0, false, "",     RunOutcome::SiteUnreachable},
        {"stopped answering",       StopReason::None,  5, 2, 1, true,  "",     RunOutcome::SiteStoppedAnswering},
        {"rows",                    StopReason::None,  5, 5, 2, false, "",     RunOutcome::RowsWritten},
        {"nothing found",           StopReason::None,  5, 5, 0, false, "",     RunOutcome::NothingFound},
        {"no download at all",      StopReason::None,  0, 0, 0, false, "",     RunOutcome::NothingFound},
    };
    // clang-format on
    for (const Case& c : cases) {
        RunResult counts;
        counts.downloadsTried = c.tried;
        counts.downloadsReached = c.reached;
        counts.rowsWritten = c.rows;
        counts.siteStoppedAnswering = c.siteStopped;
        counts.outputError = c.outputError;
        EXPECT_EQ(DecideOutcome(counts, c.stop), c.expected) << c.name;
    }
}

} // namespace
} // namespace tovaro
