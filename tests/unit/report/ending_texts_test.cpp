// How a finished run is told: every outcome, with and without failed pages, to its report name,
// exit status, window message and icon; and the filling of the texts' values.

#include "report/ending_texts.h"

#include <string>

#include <gtest/gtest.h>

namespace tovaro {
namespace {

// Failed pages change the ending only for RowsWritten and NothingFound. There they turn the report
// name into "finished-with-failures" and the exit status into kExitFailedPages, and they add the
// warning icon. Stopped, unreachable and output-failed endings read the same either way.
TEST(ClassifyRun, EveryOutcomeWithAndWithoutFailedPages)
{
    struct Case {
        RunOutcome outcome;
        bool failedPages;
        // outputOpened is false only in the OutputFailed row without failed pages; the test below
        // shows this flag picks which of two window texts that outcome gets.
        bool outputOpened;
        const char* reportName;
        CliExit exit;
        bool message; // the window shows an end message
        // Only the RowsWritten rows offer to open the output.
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
        // One failed page is enough, since the table only tells none from some; the page's address
        // and reason are not compared.
        if (c.failedPages)
            result.failedPages.push_back({"http://127.0.0.1/x/", "HTTP 503"});
        const RunEnding& ending = ClassifyRun(result);
        // Several rows share a report name, such as four with "stopped", so the trace also tells
        // whether the case had failed pages.
        const std::string trace = std::string(c.reportName) + (c.failedPages ? " with failed pages" : "");
        EXPECT_EQ(ending.reportName, c.reportName) << trace;
        EXPECT_EQ(ending.exitStatus, c.exit) << trace;
        // Every ending has report text, even one that shows no window message.
        EXPECT_FALSE(ending.reportText.empty()) << trace;
        // Title and text are empty together exactly when no end message is shown, so a stopped or
        // closed run ends without a window.
        EXPECT_EQ(!ending.windowTitle.empty(), c.message) << trace;
        EXPECT_EQ(!ending.windowText.empty(), c.message) << trace;
        EXPECT_EQ(ending.offerToOpen, c.offerToOpen) << trace;
        EXPECT_EQ(ending.windowWarning, c.warning) << trace;
        // ClosedDuringRun gets the same report name and exit status as StoppedByUser, but only a
        // run stopped by the user is marked resumable.
        EXPECT_EQ(ending.statusResumable, c.outcome == RunOutcome::StoppedByUser) << trace;
    }
}

// An output failure is worded in two ways: the file could not be created, or writing stopped after
// the file was opened, which also tells the rows saved so far.
TEST(ClassifyRun, TheOutputFileIsToldApartByWhetherItWasOpened)
{
    RunResult result;
    result.outcome = RunOutcome::OutputFailed;
    EndingValues values;
    values.rows = "7";
    values.path = "/x/out.csv";
    // outputOpened is left as the RunResult starts, and the expected text shows that this reads as
    // never opened, so the rows value "7" is unused and only the path is filled in.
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
    // Both values.status and stoppingStatus are 500 below, so this test cannot tell which one
    // gives the HTTP 500 in the window.
    const std::string silent = FillEndingText(ClassifyRun(result).windowText, values);
    EXPECT_TRUE(silent.starts_with("サイトからの応答がなくなったため、取得を中断しました。")) << silent;
    // Setting a stopping status switches the window and report to the "answered with errors"
    // wording, while the exit status stays that of an unreachable site.
    result.stoppingStatus = 500;
    const RunEnding& errors = ClassifyRun(result);
    EXPECT_TRUE(
        FillEndingText(errors.windowText, values)
            .starts_with("サイトがエラー（HTTP 500）を続けて返したため、取得を中断しました。\n接続先: http://site"));
    EXPECT_EQ(errors.reportText, "サイトがエラーを返し続けたため途中で終了しました");
    EXPECT_EQ(errors.exitStatus, kExitSiteUnreachable);
}

// A refused certificate ends the run with the check that refused it.
TEST(ClassifyRun, ARefusedCertificateNamesTheCheck)
{
    RunResult result;
    result.outcome = RunOutcome::SiteUnreachable;
    result.refusedCertificate = CertificateCheck::WrongHost;
    // A refused certificate gives its own report name, "certificate-refused", over
    // SiteUnreachable, keeps that outcome's exit status, and the CLI text words the check, here
    // WrongHost.
    const RunEnding& ending = ClassifyRun(result);
    EXPECT_EQ(ending.reportName, "certificate-refused");
    EXPECT_NE(ending.cliText.find("issued for another host name"), std::string_view::npos);
    EXPECT_EQ(ending.exitStatus, kExitSiteUnreachable);
}

TEST(FillEndingText, FillsEachPlaceholderOnceAndLeavesTheRest)
{
    EndingValues values;
    values.rows = "3";
    values.site = "%1"; // a value is not filled in again
    values.failed = "F\n";
    // A single pass over the template: %6 becomes "F\n", %2 becomes the site "%1" (not filled
    // again), %1 becomes rows "3". %9 has no value, and {rows} and a trailing lone % stay as
    // written.
    EXPECT_EQ(FillEndingText("%6%2: %1 %9 {rows} 100%", values), "F\n%1: 3 %9 {rows} 100%");
    // An empty template gives an empty text.
    EXPECT_EQ(FillEndingText("", values), "");
}

} // namespace
} // namespace tovaro
