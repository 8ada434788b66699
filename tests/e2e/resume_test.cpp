// An interrupted run goes on with --resume to the very bytes an uninterrupted run writes: after a
// kill at any moment, after Ctrl-C, after a site that stopped answering; a resumed run does not
// fetch again the postings already written, and its report covers the whole file.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "crawl/run_journal.h"
#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Six searches of up to six postings each, on a site whose pages depend on the seed only.
const std::vector<std::string> kConditions{"--place", "北海道",     "--place", "青森県",     "--place",
                                           "岩手県",  "--category", "0",       "--category", "販売"};
const std::vector<std::string> kSite{"--seed", "11", "--max-postings", "6"};

std::vector<std::string> Cli(const RunDir& run, const std::string& base, std::vector<std::string> more)
{
    std::vector<std::string> args = CliProgram();
    const auto given = run.Args(base, std::move(more));
    args.insert(args.end(), given.begin(), given.end());
    return args;
}

// The CSV of an uninterrupted run with these conditions against the site at `base` (the page
// addresses in the file hold the base address).
std::string UninterruptedCsv(const std::string& base)
{
    RunDir run("resume-whole");
    const auto result = RunCli(run.Args(base, kConditions));
    EXPECT_EQ(result.status, 0) << result.stderrText;
    return ReadFile(run.out);
}

// Detail pages the site served, each path as often as it was requested.
std::multiset<std::string> DetailRequests(const fs::path& truth)
{
    std::multiset<std::string> paths;
    for (const auto& e : ReadTruth(truth))
        if (e.kind == "detail" || e.kind == "hw-detail")
            paths.insert(e.path);
    return paths;
}

TEST(CliResume, KilledAtRandomMomentsThenResumedGivesTheSameFile)
{
    std::mt19937 random(20261213);
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        RunDir run("resume-kill-" + std::to_string(attempt));
        SampleSite site(run.truth, kSite);
        const std::string expected = UninterruptedCsv(site.BaseUrl());
        ASSERT_GT(expected.size(), 1000u);
        // A pause of 30 ms a page makes the run last long enough to be killed in the middle.
        auto conditions = kConditions;
        conditions.insert(conditions.end(), {"--pace-ms", "30"});
        bool resume = false;
        int kills = 0;
        // Under Wine a program takes a few hundred milliseconds to start: the kill then still lands
        // while the run works, not before it has begun.
        const int startup = CliIsWindowsBuild() ? 600 : 0;
        for (;;) {
            auto args = conditions;
            if (resume)
                args.push_back("--resume");
            Child cli(Cli(run, site.BaseUrl(), args), false);
            const auto status = cli.Wait(
                std::chrono::milliseconds(startup + std::uniform_int_distribution<>(40, 400)(random)));
            if (status) {
                ASSERT_EQ(*status, 0);
                break;
            }
            cli.Signal(SIGKILL);
            cli.Wait(5s);
            ++kills;
            resume = fs::exists(JournalPath(run.out));
            ASSERT_LT(kills, 60) << "the run never completes";
        }
        EXPECT_TRUE(ReadFile(run.out) == expected) << "after " << kills << " kill(s)";
        EXPECT_FALSE(fs::exists(JournalPath(run.out))) << "the journal goes with a completed run";
    }
}

TEST(CliResume, CtrlCThenResumeFetchesNothingTwice)
{
    RunDir run("resume-ctrl-c");
    SampleSite site(run.truth, kSite);
    const std::string expected = UninterruptedCsv(site.BaseUrl());
    auto conditions = kConditions;
    conditions.insert(conditions.end(), {"--pace-ms", "40"});
    {
        // Stopped once the run has fetched its first result page and a few postings.
        const std::size_t before = RequestsServed(run.truth);
        Child cli(Cli(run, site.BaseUrl(), conditions), false);
        ASSERT_TRUE(WaitForRequests(run.truth, before + 5, 20s));
        cli.Signal(SIGINT);
        ASSERT_EQ(cli.Wait(20s), 2);
    }
    ASSERT_TRUE(fs::exists(JournalPath(run.out))) << "a stopped run keeps its journal";
    const Csv stopped = ReadCsv(run.out);
    ASSERT_TRUE(stopped.complete);
    // The last row was read after the stop request and may be cut short: it is read again.
    std::set<std::string> written;
    for (std::size_t r = 1; r + 1 < stopped.rows.size(); ++r)
        written.insert(stopped.rows[r][28].substr(site.BaseUrl().size()));
    ASSERT_FALSE(written.empty());
    const auto before = DetailRequests(run.truth);

    auto resumed = conditions;
    resumed.push_back("--resume");
    const auto result = RunCli(run.Args(site.BaseUrl(), resumed));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(ReadFile(run.out) == expected) << "not the file of an uninterrupted run";
    // Of the postings written whole before the stop, the resumed part requested none again.
    auto after = DetailRequests(run.truth);
    for (const auto& path : before)
        after.erase(after.find(path));
    for (const auto& path : written)
        EXPECT_EQ(after.count(path), 0u) << path;
}

TEST(CliResume, AfterTheSiteStoppedAnswering)
{
    RunDir run("resume-site-died");
    std::string port;
    {
        // The site dies after a few pages: the run ends with 9 and keeps its journal.
        auto siteArgs = kSite;
        siteArgs.insert(siteArgs.end(), {"--die-after", "9"});
        SampleSite dying(run.truth, siteArgs);
        port = PortOf(dying.BaseUrl());
        const auto result = RunCli(run.Args(dying.BaseUrl(), kConditions));
        ASSERT_EQ(result.status, 9) << result.stderrText;
        ASSERT_TRUE(fs::exists(JournalPath(run.out)));
    }
    // The site answers again at the same address: the run goes on from where it stopped.
    auto siteArgs = kSite;
    siteArgs.insert(siteArgs.end(), {"--port", port});
    SampleSite back(run.truth, siteArgs);
    const std::string expected = UninterruptedCsv(back.BaseUrl());
    auto conditions = kConditions;
    conditions.push_back("--resume");
    const auto result = RunCli(run.Args(back.BaseUrl(), conditions));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(ReadFile(run.out) == expected) << "not the file of an uninterrupted run";
}

// A run killed, resumed and stopped with Ctrl-C, then resumed to its end: the last part's report
// counts every row, search and column of the file, and tells when the run was resumed.
TEST(CliResume, TheReportOfAResumedRunCoversTheWholeFile)
{
    RunDir run("resume-report");
    SampleSite site(run.truth, kSite);
    auto conditions = kConditions;
    conditions.insert(conditions.end(), {"--pace-ms", "30"});
    const fs::path stderrFile = run.appDir / "stderr.txt";
    const auto interrupt = [&](std::vector<std::string> args, int sig, std::size_t requests) {
        const std::size_t before = RequestsServed(run.truth);
        Child cli(Cli(run, site.BaseUrl(), std::move(args)), false, stderrFile);
        ASSERT_TRUE(WaitForRequests(run.truth, before + requests, 20s));
        cli.Signal(sig);
        cli.Wait(20s);
    };
    interrupt(conditions, SIGKILL, 12);
    auto resumed = conditions;
    resumed.push_back("--resume");
    {
        // After the stop the summary, in the user's language, gives the command that goes on.
        ScopedChildLocale japanese({"LANG=ja_JP.UTF-8"});
        interrupt(resumed, SIGINT, 12);
        const std::string said = ReadFile(stderrFile);
        EXPECT_NE(said.find("tovaro-cli: 続きから再開するには: "), std::string::npos) << said;
        EXPECT_NE(said.find(" --place 北海道 --place 青森県 --place 岩手県 --category 0 --category 販売 "),
                  std::string::npos)
            << said;
        EXPECT_TRUE(said.ends_with(" --resume\n")) << said;
    }
    const std::string json = (run.appDir / "r.json").string();
    resumed.insert(resumed.end(), {"--report", json});
    const auto result = RunCli(run.Args(site.BaseUrl(), resumed));
    ASSERT_EQ(result.status, 0) << result.stderrText;

    const auto report = nlohmann::json::parse(ReadFile(json));
    const Csv csv = ReadCsv(run.out);
    ASSERT_TRUE(csv.complete);
    const std::size_t rows = csv.rows.size() - 1;
    EXPECT_EQ(report["rows"], rows);
    ASSERT_EQ(report["searches"].size(), 6u) << report["searches"].dump();
    std::size_t rowsOfSearches = 0;
    for (const auto& s : report["searches"]) {
        rowsOfSearches += s["rows"].get<std::size_t>();
        EXPECT_EQ(s["failed"], 0) << s.dump();
    }
    EXPECT_EQ(rowsOfSearches, rows);
    for (std::size_t c = 0; c < 29; ++c) {
        const auto filled = std::count_if(csv.rows.begin() + 1, csv.rows.end(),
                                          [&](const auto& row) { return c < row.size() && !row[c].empty(); });
        EXPECT_EQ(report["columns"][c]["filled"], filled) << csv.rows[0][c];
    }
    EXPECT_EQ(report["failedPages"].size(), 0u);
    ASSERT_EQ(report["resumed"].size(), 2u) << report.dump();
    EXPECT_LE(report["started"].get<std::string>(), report["resumed"][0].get<std::string>());
}

TEST(CliResume, RefusedWhenTheConditionsDiffer)
{
    RunDir run("resume-other");
    SampleSite site(run.truth, kSite);
    {
        auto conditions = kConditions;
        conditions.insert(conditions.end(), {"--pace-ms", "40"});
        Child cli(Cli(run, site.BaseUrl(), conditions), false);
        ASSERT_TRUE(WaitForRequests(run.truth, 5, 20s));
        cli.Signal(SIGINT);
        ASSERT_EQ(cli.Wait(20s), 2);
    }
    const std::string partial = ReadFile(run.out);
    const std::string journal = ReadFile(JournalPath(run.out));
    const auto result = RunCli(run.Args(site.BaseUrl(), {"--place", "北海道", "--category", "0", "--resume"}));
    EXPECT_EQ(result.status, 64) << result.stderrText;
    EXPECT_NE(result.stderrText.find("other conditions"), std::string::npos) << result.stderrText;
    {
        ScopedChildLocale japanese({"LANG=ja_JP.UTF-8"});
        const auto ja = RunCli(run.Args(site.BaseUrl(), {"--place", "北海道", "--category", "0", "--resume"}));
        EXPECT_EQ(ja.status, 64);
        EXPECT_EQ(ja.stderrText,
                  "tovaro-cli: 再開できません: 記録ファイル " + JournalPath(run.out).string() +
                      " は別の条件（エリア、職種、オプション、サイトのアドレス）で実行したときのものです\n");
    }
    EXPECT_TRUE(ReadFile(run.out) == partial) << "the file was changed";
    EXPECT_EQ(ReadFile(JournalPath(run.out)), journal);
}

TEST(CliResume, RefusedWithoutAJournal)
{
    RunDir run("resume-none");
    SampleSite site(run.truth, kSite);
    auto conditions = kConditions;
    conditions.push_back("--resume");
    std::ofstream(run.out) << "kept";
    const auto result = RunCli(run.Args(site.BaseUrl(), conditions));
    EXPECT_EQ(result.status, 64) << result.stderrText;
    EXPECT_EQ(ReadFile(run.out), "kept");
}

} // namespace
} // namespace tovaro::e2e
