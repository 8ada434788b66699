// The output's files are the user's until the site has answered: a run that cannot reach the site,
// or is stopped before, leaves an earlier file (CSV, workbook, journal) byte for byte; a workbook's
// side files are never followed through a link nor waited on; a folder removed mid-run ends the run
// at its next row; a workbook stops whole at the most rows it holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "common/download.h"
#include "crawl/crawl_run.h"
#include "crawl/run_journal.h"
#include "e2e_support.h"
#include "output/known_postings.h"
#include "output/row_format.h"
#include "output/workbook_reader.h"
#include "output/workbook_sink.h"
#include "report/ending_texts.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

const std::vector<std::string> kSearch{"--place", "北海道", "--category", "0"};
const std::vector<std::string> kSite{"--seed", "1", "--max-postings", "6"};

// Every file under `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadFile(entry.path());
    return files;
}

// A site that cannot be reached: nothing listens on the port, or the name does not resolve. Each
// output as a user may have left it: a CSV, a workbook, a run to go on with (--resume).
TEST(CliOutputFiles, ASiteNeverReachedLeavesEveryFileAsItWas)
{
    const std::string closed = "http://127.0.0.1:1";
    for (const std::string& base : {closed, std::string("http://tovaro-nowhere.invalid")}) {
        for (const std::string output : {"out.csv", "out.xlsx"}) {
            SCOPED_TRACE(base + " " + output);
            RunDir run("untouched");
            const fs::path out = run.appDir / output;
            std::ofstream(out, std::ios::binary) << "earlier bytes\r\n";
            const auto before = Snapshot(run.appDir);
            const auto result = RunCli(Join({"--out", out.string(), "--app-dir", run.appDir.string(), "--base-url",
                                             base, "--pace-ms", "0", "--retry-delay-ms", "0"},
                                            kSearch),
                                       60s);
            EXPECT_EQ(result.status, 9) << result.stderrText;
            EXPECT_EQ(Snapshot(run.appDir), before) << "a file was created or changed";
        }
    }
    // A run kept for --resume (a posting refused), then resumed while the site is gone.
    RunDir run("untouched-resume");
    std::string base;
    {
        SampleSite site(run.truth, Join(kSite, {"--status-path", "jobdetail/=403"}));
        base = site.BaseUrl();
        ASSERT_EQ(RunCli(run.Args(base, kSearch)).status, 9);
    }
    ASSERT_TRUE(fs::exists(JournalPath(run.out)));
    const auto before = Snapshot(run.appDir);
    const auto resumed = RunCli(run.Args(base, Join(kSearch, {"--resume"})), 60s);
    EXPECT_EQ(resumed.status, 9) << resumed.stderrText;
    EXPECT_EQ(Snapshot(run.appDir), before) << "the resumed run changed a file";
    EXPECT_THAT(resumed.stderrText, HasSubstr("to go on from where it stopped: "));
}

// Ctrl-C while a --skip-known file is read (a FIFO that a writer fills slowly, so the reading never
// ends by itself): the run ends with 2 at once, asks the site nothing and leaves the output as it was.
TEST(CliOutputFiles, CtrlCWhileKnownPostingsAreReadLeavesTheOutput)
{
    if (CliIsWindowsBuild())
        GTEST_SKIP() << "a FIFO is an ordinary file to a Windows program under Wine";
    RunDir run("untouched-known");
    SampleSite site(run.truth, kSite);
    std::ofstream(run.out, std::ios::binary) << "earlier bytes\r\n";
    const fs::path known = run.appDir / "known.csv";
    ASSERT_EQ(::mkfifo(known.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    // The reader goes first: the writer's next row then fails instead of ending the tests.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        std::ofstream fifo(known, std::ios::binary);
        fifo << CsvHeaderLine() << std::flush;
        std::string empties;
        for (int value = 1; value < 29; ++value)
            empties += "\"\",";
        for (int row = 0; !done && fifo; ++row) {
            fifo << empties << "\"http://127.0.0.1/jobdetail/" << row << "/\"\r\n" << std::flush;
            std::this_thread::sleep_for(20ms);
        }
    });
    Child cli(CliCommand(run.Args(site.BaseUrl(), Join(kSearch, {"--skip-known", known.string()}))), false,
              run.appDir / "stderr.txt");
    std::this_thread::sleep_for(500ms);
    cli.Signal(SIGINT);
    const auto status = cli.Wait(10s);
    done = true;
    writer.join();
    std::signal(SIGPIPE, oldPipe);
    EXPECT_EQ(status, 2) << ReadFile(run.appDir / "stderr.txt");
    EXPECT_THAT(ReadFile(run.appDir / "stderr.txt"), HasSubstr("stopped while " + known.string() + " was read"));
    EXPECT_EQ(ReadFile(run.out), "earlier bytes\r\n");
    EXPECT_FALSE(fs::exists(JournalPath(run.out)));
    EXPECT_EQ(RequestsServed(run.truth), 0u);
}

// A link or a FIFO where a workbook's side files go: refused before any request, the link's target
// unchanged, no wait on the FIFO.
TEST(CliOutputFiles, WorkbookSideFilesAreNeverFollowedOrWaitedOn)
{
    if (CliIsWindowsBuild())
        GTEST_SKIP() << "a Unix link or FIFO is an ordinary file to a Windows program under Wine";
    for (const std::string side : {".rows", ".part"}) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(side + (fifo ? " FIFO" : " link"));
            RunDir run("side-files");
            SampleSite site(run.truth, kSite);
            const fs::path out = run.appDir / "out.xlsx";
            const fs::path sideFile = out.string() + side;
            const fs::path target = run.appDir / "elsewhere.txt";
            std::ofstream(target) << "not yours";
            if (fifo)
                ASSERT_EQ(::mkfifo(sideFile.c_str(), 0600), 0);
            else
                fs::create_symlink(target, sideFile);
            auto args = run.Args(site.BaseUrl(), kSearch);
            args[1] = out.string();
            const auto result = RunCli(args, 30s);
            EXPECT_EQ(result.status, 3) << result.stderrText;
            EXPECT_THAT(result.stderrText, HasSubstr("the workbook's side file " + sideFile.string() +
                                                     " is a link or not a regular file"));
            EXPECT_EQ(ReadFile(target), "not yours");
            EXPECT_FALSE(fs::exists(out));
            EXPECT_EQ(RequestsServed(run.truth), 0u);
        }
    }
}

// The output's folder removed during the run: the run ends at its next row with 3, and says so.
TEST(CliOutputFiles, AFolderRemovedMidRunEndsTheRunAtTheNextRow)
{
    RunDir run("folder-gone");
    SampleSite site(run.truth, Join(kSite, {"--max-postings", "30"}));
    const fs::path folder = run.appDir / "sub";
    fs::create_directory(folder);
    auto args = run.Args(site.BaseUrl(), Join(kSearch, {"--pace-ms", "200"}));
    args[1] = (folder / "out.csv").string();
    Child cli(CliCommand(args), false, run.appDir / "stderr.txt");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (ReadCsv(folder / "out.csv").rows.size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const std::size_t servedThen = RequestsServed(run.truth);
    fs::remove_all(folder);
    EXPECT_EQ(cli.Wait(20s), 3);
    EXPECT_THAT(ReadFile(run.appDir / "stderr.txt"), HasSubstr("the output file's folder was removed during the run"));
    EXPECT_LE(RequestsServed(run.truth), servedThen + 2) << "the run went on after the folder was gone";
}

// The run's host for a run in this process: it keeps the result.
class QuietHost final : public RunHost {
public:
    void RunOnUiThread(const std::function<void()>& call) override { call(); }
    void InitProgress(int) override {}
    void StepProgress(int, int, const SjisText&) override {}
    void ShowStatus(const SjisText&) override {}
    void ShowSearchProgress(int, int, int) override {}
    void ShowTimeLeft(std::chrono::seconds) override {}
    void ShowRetryWait(const RetryWait&) override {}
    void FinishRun(const RunResult& finished) override { result = finished; }
    RunResult result;
};

// A workbook that reaches the most rows it holds (3 here, in place of 1,048,575) ends the run there:
// the workbook written with those rows, no journal or staging file left to resume from, exit 3 and
// words that say how to get every posting.
TEST(CliOutputFiles, AFullWorkbookEndsTheRunWithTheWorkbookWritten)
{
    RunDir run("workbook-full");
    SampleSite site(run.truth, kSite);
    const fs::path out = run.appDir / "out.xlsx";
    const Result<CliOptions> options = ParseCliOptions(Join({"--out", out.string()}, kSearch));
    ASSERT_TRUE(options) << options.Error();
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(run.appDir));
    const Result<SearchSnapshot> snapshot = TakeSearchSnapshot(*options, db);
    ASSERT_TRUE(snapshot) << snapshot.Error();
    RunEnvironment env;
    env.baseUrl = site.BaseUrl();
    env.appDir = run.appDir;
    env.outputPath = out;
    env.workbookRows = 3;
    Downloader downloader;
    downloader.SetPause(0ms);
    env.downloader = &downloader;
    const StopRequest stop;
    QuietHost host;
    RunWorker(*snapshot, env, stop, host);

    const RunResult& result = host.result;
    ASSERT_TRUE(result.workbookFull) << result.outputError;
    EXPECT_EQ(result.rowsWritten, 3);
    const RunEnding& ending = ClassifyRun(result);
    EXPECT_EQ(ending.exitStatus, kExitOutputFile);
    EXPECT_EQ(ending.reportName, "workbook-full");
    EXPECT_THAT(FillEndingText(ending.cliText, {"3", "", "out.xlsx", "", "", "", "", ""}),
                HasSubstr("a workbook holds at most 3 rows: out.xlsx holds the first 3, the run ends here; to get "
                          "every posting, write a CSV file"));
    KnownPostings rows;
    ASSERT_TRUE(ReadWorkbookPostings(env.outputPath, rows));
    EXPECT_EQ(rows.Size(), 3u);
    EXPECT_FALSE(fs::exists(JournalPath(env.outputPath)));
    EXPECT_FALSE(fs::exists(RowFilePath(env.outputPath)));
    EXPECT_EQ(ServedDetailPages(ReadTruth(run.truth)).size(), 3u) << "pages fetched past the limit";
}

} // namespace
} // namespace tovaro::e2e
