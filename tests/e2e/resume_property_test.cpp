// Kill anywhere, resume, compare: on generated sites (postings listed twice in a search and shared
// between searches, removed and failing postings, complete mode, workbook output) a run killed
// (SIGKILL) after a random number of requests, as the site's request log counts them, and resumed
// until it ends gives byte for byte the file of an uninterrupted run. TOVARO_RESUME_TRIALS sets how
// many trials run (default 8). Beside it the cases around a resume: a posting listed twice, a run
// started again without --resume, a workbook edited and a CSV added to before the resume.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "crawl/run_journal.h"
#include "e2e_support.h"
#include "workbook_checker.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The file a run wrote, as a comparison goes by: a CSV's bytes; a workbook's parts (each with a
// digest) but its document properties, which hold the time it was written.
std::string Written(const fs::path& out)
{
    if (out.extension() != ".xlsx")
        return ReadFile(out);
    const std::string command = "/usr/bin/python3 -c 'import sys, zipfile, hashlib\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "for n in sorted(z.namelist()):\n"
                                "    if n != \"docProps/core.xml\":\n"
                                "        print(n, hashlib.sha256(z.read(n)).hexdigest())' '" +
                                out.string() + "' 2>&1";
    return test::CommandOutput(command);
}

// A run folder whose output is `name` (out.csv or out.xlsx).
struct TrialDir : RunDir {
    TrialDir(const std::string& dir, bool workbook) : RunDir(dir)
    {
        if (workbook)
            out = appDir / "out.xlsx";
    }
};

// Requests the site logged so far.
std::size_t Logged(const fs::path& log)
{
    return ReadRequestLog(log).size();
}

// How a generated site and its run look: the site's options, the run's conditions and options, and
// whether a posting fails (HTTP 500) and one is removed (404).
struct Shape {
    const char* name;
    std::vector<std::string> site;
    std::vector<std::string> run;
    bool workbook;
    bool faults;
};

const std::vector<std::string> kSixSearches{"--place", "北海道",     "--place", "青森県",     "--place",
                                            "岩手県",  "--category", "0",       "--category", "販売"};
const std::vector<std::string> kComplete{"--place", "秋田県", "--category", "ホール・配膳",
                                         "--type",  "1",      "--complete"};

// clang-format off
const Shape kShapes[] = {
    {"drawn pages, postings listed twice and shared",
     {"--max-postings", "6", "--shared-postings", "0.3", "--repeated-postings", "0.3"}, kSixSearches, false, true},
    {"each posting once, workbook",
     {"--max-postings", "6", "--shared-postings", "0.3", "--repeated-postings", "0.3"}, Join(kSixSearches, {"--unique"}),
     true, false},
    {"complete mode",
     {"--per-page", "6", "--repeated-postings", "0.2"}, kComplete, false, true},
    {"complete mode, workbook",
     {"--per-page", "6", "--repeated-postings", "0.2"}, kComplete, true, true},
};
// clang-format on

int TrialCount()
{
    const char* given = std::getenv("TOVARO_RESUME_TRIALS");
    return given && std::atoi(given) > 0 ? std::atoi(given) : 8;
}

// A failing and a removed posting for the site: each listed once on the whole run (a posting that
// fails wherever it is listed would make the site look dead to a resumed run that passes over what
// lies between), found by a run on the site without them.
std::vector<std::string> PostingFaults(const std::vector<std::string>& siteArgs, const Shape& shape,
                                       std::mt19937& random)
{
    RunDir probe("resume-trial-probe");
    SampleSite site(probe.truth, siteArgs);
    const auto result = RunCli(probe.Args(site.BaseUrl(), shape.run));
    EXPECT_EQ(result.status, 0) << result.stderrText;
    std::map<std::string, int> listed;
    for (const std::string& path : ListedVisits(ReadTruth(probe.truth)))
        ++listed[path];
    std::vector<std::string> once;
    for (const auto& [path, times] : listed)
        if (times == 1)
            once.push_back(path);
    if (once.size() < 2)
        return {};
    std::shuffle(once.begin(), once.end(), random);
    return {"--status-path", once[0] + "=500", "--status-path", once[1] + "=404"};
}

TEST(CliResumeProperty, KilledAfterRandomRequestsAndResumedGivesTheUninterruptedFile)
{
    std::mt19937 random(20270131);
    const int trials = TrialCount();
    for (int trial = 0; trial < trials; ++trial) {
        const Shape& shape = kShapes[static_cast<std::size_t>(trial) % std::size(kShapes)];
        const std::string seed = std::to_string(100 + trial);
        SCOPED_TRACE("trial " + std::to_string(trial) + " (" + shape.name + ", seed " + seed + ")");
        auto siteArgs = Join({"--seed", seed}, shape.site);
        if (shape.faults)
            siteArgs = Join(siteArgs, PostingFaults(siteArgs, shape, random));

        TrialDir whole("resume-trial-whole", shape.workbook);
        TrialDir run("resume-trial-killed", shape.workbook);
        const fs::path log = run.appDir / "requests.log";
        SampleSite site(run.truth, Join(siteArgs, {"--request-log", log.string()}));
        const auto uninterrupted = RunCli(whole.Args(site.BaseUrl(), shape.run));
        ASSERT_TRUE(uninterrupted.status == 0 || uninterrupted.status == 4) << uninterrupted.stderrText;
        const std::size_t requests = Logged(log);
        const std::string expected = Written(whole.out);
        ASSERT_FALSE(expected.empty());

        int kills = 0;
        std::optional<int> status;
        while (!status) {
            ASSERT_LT(kills, 100) << "the run never ends";
            const bool resume = fs::exists(JournalPath(run.out));
            // Each part killed after at least one request of its own; the range grows with the kills, as a
            // resumed part asks for the list pages of its unfinished search again before it gets further.
            const std::size_t most = (requests / 3 + 1) * static_cast<std::size_t>(kills + 1);
            const std::size_t target = Logged(log) + std::uniform_int_distribution<std::size_t>(1, most)(random);
            Child cli(CliCommand(run.Args(site.BaseUrl(), resume ? Join(shape.run, {"--resume"}) : shape.run)), false);
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (!(status = cli.Wait(1ms)) && Logged(log) < target)
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a part made no request";
            if (!status) {
                cli.Signal(SIGKILL);
                cli.Wait(5s);
                ++kills;
            }
        }
        EXPECT_EQ(status, uninterrupted.status) << "after " << kills << " kill(s)";
        EXPECT_EQ(Written(run.out), expected) << "not the uninterrupted run's file after " << kills << " kill(s)";
        EXPECT_EQ(fs::exists(JournalPath(run.out)), uninterrupted.status != 0);
    }
}

// The drawn site with postings listed twice in a search, and where the first of them is.
struct Repeated {
    std::vector<std::string> site{"--seed", "5", "--max-postings", "6", "--repeated-postings", "0.5"};
    // The request that fetched the first listing of a posting its search lists again, counted
    // from the run's first (1 for the first), as the truth of an uninterrupted run says.
    static std::size_t FirstOfTwo(const fs::path& truth)
    {
        const std::vector<TruthEntry> served = ReadTruth(truth);
        for (std::size_t i = 0; i < served.size(); ++i) {
            if (served[i].kind != "search")
                continue;
            const auto& visits = served[i].visits;
            for (std::size_t v = 0; v < visits.size(); ++v) {
                if (std::count(visits.begin() + static_cast<long>(v) + 1, visits.end(), visits[v]) > 0)
                    return i + 1 + v + 1; // its search page, then the visits before it
            }
        }
        return 0;
    }
};

// A run that ended when the site died after `requests` requests (exit 9, journal kept); the port,
// for the site that comes back.
std::string DiedAfter(const RunDir& run, std::vector<std::string> siteArgs, std::size_t requests,
                      const std::vector<std::string>& conditions)
{
    SampleSite dying(run.truth, Join(std::move(siteArgs), {"--die-after", std::to_string(requests)}));
    const auto result = RunCli(run.Args(dying.BaseUrl(), conditions));
    EXPECT_EQ(result.status, 9) << result.stderrText;
    EXPECT_TRUE(fs::exists(JournalPath(run.out)));
    return PortOf(dying.BaseUrl());
}

TEST(CliResumeProperty, APostingListedTwiceIsFetchedTwiceAfterTheFirstWasDone)
{
    const Repeated site;
    RunDir whole("resume-twice-whole");
    RunDir run("resume-twice");
    std::size_t first = 0;
    {
        SampleSite healthy(whole.truth, site.site);
        ASSERT_EQ(RunCli(whole.Args(healthy.BaseUrl(), kSixSearches)).status, 0);
        first = Repeated::FirstOfTwo(whole.truth);
        ASSERT_GT(first, 0u) << "no search lists a posting twice";
    }
    const std::string port = DiedAfter(run, site.site, first, kSixSearches);
    SampleSite back(run.truth, Join(site.site, {"--port", port}));
    const auto resumed = RunCli(run.Args(back.BaseUrl(), Join(kSixSearches, {"--resume"})));
    ASSERT_EQ(resumed.status, 0) << resumed.stderrText;
    RunDir again("resume-twice-again");
    ASSERT_EQ(RunCli(again.Args(back.BaseUrl(), kSixSearches)).status, 0);
    EXPECT_TRUE(ReadFile(run.out) == ReadFile(again.out)) << "not the uninterrupted run's file";
}

// A run stopped early, then the same command line again: without --resume or --restart it is
// refused before anything is touched; --restart starts over; both together are refused.
TEST(CliResumeProperty, StartingAgainOnAnUnfinishedRunNeedsResumeOrRestart)
{
    const std::vector<std::string> site{"--seed", "11", "--max-postings", "6"};
    RunDir run("resume-again");
    const std::string port = DiedAfter(run, site, 9, kSixSearches);
    SampleSite back(run.truth, Join(site, {"--port", port}));
    const std::string partial = ReadFile(run.out);
    const std::string journal = ReadFile(JournalPath(run.out));
    const std::size_t served = RequestsServed(run.truth);
    const std::string rows = std::to_string(ReadCsv(run.out).rows.size() - 1);

    const auto refused = RunCli(run.Args(back.BaseUrl(), kSixSearches));
    EXPECT_EQ(refused.status, 64);
    EXPECT_EQ(refused.stderrText, "tovaro-cli: " + run.out.string() + " holds an unfinished run (" + rows +
                                      " row(s) saved): add --resume to go on with it, or --restart to start over "
                                      "and replace the file\n");
    {
        ScopedChildLocale japanese({"LANG=ja_JP.UTF-8"});
        const auto ja = RunCli(run.Args(back.BaseUrl(), kSixSearches));
        EXPECT_EQ(ja.status, 64);
        EXPECT_EQ(ja.stderrText, "tovaro-cli: " + run.out.string() + " には途中で終わった取得があります（" + rows +
                                     " 行保存済み）。続きから再開するには --resume を、最初から取り直してファイルを"
                                     "置き換えるには --restart を指定してください\n");
    }
    // Other conditions: --resume cannot go on, --restart is the way.
    const auto other = RunCli(run.Args(back.BaseUrl(), {"--place", "北海道", "--category", "0"}));
    EXPECT_EQ(other.status, 64);
    EXPECT_THAT(other.stderrText, HasSubstr("that --resume cannot go on with: the journal"));
    EXPECT_THAT(other.stderrText, HasSubstr("add --restart to start over"));
    const auto both = RunCli(run.Args(back.BaseUrl(), Join(kSixSearches, {"--resume", "--restart"})));
    EXPECT_EQ(both.status, 64);
    EXPECT_THAT(both.stderrText, HasSubstr("--resume and --restart exclude each other"));
    EXPECT_EQ(ReadFile(run.out), partial);
    EXPECT_EQ(ReadFile(JournalPath(run.out)), journal);
    EXPECT_EQ(RequestsServed(run.truth), served) << "a refused run asked the site";

    const auto restarted = RunCli(run.Args(back.BaseUrl(), Join(kSixSearches, {"--restart"})));
    ASSERT_EQ(restarted.status, 0) << restarted.stderrText;
    RunDir again("resume-again-whole");
    ASSERT_EQ(RunCli(again.Args(back.BaseUrl(), kSixSearches)).status, 0);
    EXPECT_TRUE(ReadFile(run.out) == ReadFile(again.out));
    EXPECT_FALSE(fs::exists(JournalPath(run.out)));
}

// What was done to the output between the stop and the resume: a workbook edited is refused
// (writing it anew would lose the edit), a workbook removed is written anew, text added to a CSV is
// cut off with a warning.
TEST(CliResumeProperty, ChangesToTheOutputSinceTheStop)
{
    const std::vector<std::string> site{"--seed", "11", "--max-postings", "6"};
    struct Case {
        const char* name;
        bool workbook;
        void (*change)(const fs::path& out);
        int status;
        const char* said;
    };
    // clang-format off
    const Case cases[] = {
        {"a workbook edited", true,
         [](const fs::path& out) { std::ofstream(out, std::ios::binary | std::ios::app) << "edit"; }, 64,
         "was changed since the run stopped"},
        {"a workbook removed", true, [](const fs::path& out) { fs::remove(out); }, 0, ""},
        {"a CSV with a line added", false,
         [](const fs::path& out) { std::ofstream(out, std::ios::binary | std::ios::app) << "added,line\r\n"; }, 0,
         "the 12 byte(s) after the last row the journal recorded were cut off"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrialDir run(std::string("resume-changed-") + (c.workbook ? "book" : "csv"), c.workbook);
        const std::string port = DiedAfter(run, site, 9, kSixSearches);
        SampleSite back(run.truth, Join(site, {"--port", port}));
        c.change(run.out);
        const std::string before = fs::exists(run.out) ? ReadFile(run.out) : "";
        const auto resumed = RunCli(run.Args(back.BaseUrl(), Join(kSixSearches, {"--resume"})));
        EXPECT_EQ(resumed.status, c.status) << resumed.stderrText;
        EXPECT_THAT(resumed.stderrText, HasSubstr(c.said));
        if (c.status != 0) {
            EXPECT_EQ(ReadFile(run.out), before) << "the refused resume touched the workbook";
            continue;
        }
        TrialDir whole("resume-changed-whole", c.workbook);
        ASSERT_EQ(RunCli(whole.Args(back.BaseUrl(), kSixSearches)).status, 0);
        EXPECT_TRUE(Written(run.out) == Written(whole.out)) << "not the uninterrupted run's file";
    }
}

} // namespace
} // namespace tovaro::e2e
