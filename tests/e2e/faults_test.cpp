// tovaro-cli against a misbehaving sample site: whatever the site does, the run ends on its own, every
// visited posting has exactly one row (the row a reader gets from what arrived), the file is complete
// and nothing is left in db/; pages that fail are tried again and reported; Ctrl-C is honoured while a
// page stalls.

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Far beyond what any of these runs needs, far below the download timeouts a hang would end at.
constexpr auto kRunLimit = 60s;

// Four searches; with this seed and at most 4 postings a page, 12 detail pages of both kinds, and at
// least one detail page hit by each fault of the table below.
const std::vector<std::string> kConditions{"--place",    "北海道", "--place",    "沖縄県",
                                           "--category", "0",      "--category", "販売"};
const std::vector<std::string> kSite{"--seed", "15", "--max-postings", "4"};

// The detail pages the site served, in order, each retried page once.
std::vector<std::string> ServedDetails(const std::vector<TruthEntry>& truth)
{
    std::vector<std::string> paths;
    for (const auto& e : ServedDetailPages(truth))
        paths.push_back(e.path);
    return paths;
}

// Detail pages served with `fault` ("any": with any fault).
std::size_t CountFault(const std::vector<TruthEntry>& truth, const std::string& fault)
{
    std::size_t n = 0;
    for (const auto& e : truth)
        n += (e.kind == "detail" || e.kind == "hw-detail") && (fault == "any" ? e.fault != "none" : e.fault == fault);
    return n;
}

// The checks every faulty run must pass, whatever went wrong on the site.
void ExpectCompleteRun(const RunDir& run, bool stopped)
{
    const Csv csv = ReadCsv(run.out);
    EXPECT_TRUE(csv.complete) << "the file ends in CR LF with no value left open";
    const auto truth = ReadTruth(run.truth);
    ExpectRowsEqualTruth(csv, truth, stopped);
    const auto served = ServedDetails(truth);
    const auto listed = ListedVisits(truth);
    if (stopped) { // by the user, or because the site stopped answering
        ASSERT_LE(served.size(), listed.size());
        EXPECT_EQ(served, std::vector<std::string>(listed.begin(), listed.begin() + static_cast<long>(served.size())));
    } else {
        EXPECT_EQ(served, listed) << "every listed posting visited once, in order";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(run.appDir / "db"), fs::directory_iterator()), 1)
        << "nothing but the reference database in db/";
}

// A detail page a run with these conditions visits (the site's pages depend on the seed only).
std::string VisitedDetail(std::size_t n)
{
    RunDir run("probe");
    {
        SampleSite site(run.truth, kSite);
        const auto result = RunCli(run.Args(site.BaseUrl(), kConditions), kRunLimit);
        if (result.status != 0)
            return {};
    }
    const auto visits = ListedVisits(ReadTruth(run.truth));
    return n < visits.size() ? visits[n] : std::string();
}

struct FaultCase {
    const char* name;
    std::vector<std::string> siteArgs;
    const char* fault; // at least one detail page gets this fault ("none": every page is odd, "any": mixed)
};

class CliFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CliFaults, RunEndsOnItsOwnWithOneRowPerVisitedPosting)
{
    const FaultCase& c = GetParam();
    RunDir run(c.name);
    int status = -1;
    std::string stderrText;
    {
        std::vector<std::string> siteArgs = kSite;
        siteArgs.insert(siteArgs.end(), c.siteArgs.begin(), c.siteArgs.end());
        SampleSite site(run.truth, siteArgs);
        const auto result = RunCli(run.Args(site.BaseUrl(), kConditions), kRunLimit);
        ASSERT_TRUE(result.status.has_value()) << "the run did not end within " << kRunLimit.count() << " s";
        status = *result.status;
        stderrText = result.stderrText;
    }
    const auto truth = ReadTruth(run.truth);
    // Pages that failed even when tried again end the run with 4 (finished, some pages missing) or, after
    // three of them in a row, 9 (the site stopped answering); each is listed with its reason.
    // The 50 MB page passes the size cap; it is tried again and then arrives in its ordinary size.
    const bool anyFailed = CountFault(truth, "fail") + CountFault(truth, "reset") + CountFault(truth, "truncate") > 0;
    if (anyFailed) {
        EXPECT_TRUE(status == 4 || status == 9) << status << "\n" << stderrText;
        EXPECT_NE(stderrText.find("could not be fetched"), std::string::npos) << stderrText;
    } else {
        EXPECT_EQ(status, 0) << stderrText;
    }
    ExpectCompleteRun(run, status == 9);
    EXPECT_GT(CountFault(truth, c.fault), 0u) << "no detail page got the fault: pick another seed";
    EXPECT_GT(CountFault(truth, "none"), 0u) << "no detail page arrived whole";
}

INSTANTIATE_TEST_SUITE_P(Site, CliFaults,
                         ::testing::Values(FaultCase{"ServerErrors", {"--fail-rate", "0.3"}, "fail"},
                                           FaultCase{"ResetConnections", {"--reset-rate", "0.3"}, "reset"},
                                           FaultCase{"TruncatedBodies", {"--truncate-rate", "0.3"}, "truncate"},
                                           FaultCase{"FiftyMegabytePage", {"--huge-page"}, "none"},
                                           FaultCase{"InvalidUtf8AndNulBytes", {"--bad-utf8"}, "none"},
                                           FaultCase{"AllAtOnce",
                                                     {"--fail-rate", "0.15", "--reset-rate", "0.15", "--truncate-rate",
                                                      "0.15", "--bad-utf8", "--huge-page"},
                                                     "any"}),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.name);
                         });

// A stall shorter than the low-speed limit is waited out: the page arrives whole.
TEST(CliFaultsStall, StalledPageIsWaitedOut)
{
    const std::string stalled = VisitedDetail(2);
    ASSERT_FALSE(stalled.empty());
    RunDir run("stall");
    const auto started = std::chrono::steady_clock::now();
    {
        auto siteArgs = kSite;
        siteArgs.insert(siteArgs.end(), {"--stall-path", stalled, "--stall-ms", "3000"});
        SampleSite site(run.truth, siteArgs);
        const auto result = RunCli(run.Args(site.BaseUrl(), kConditions), kRunLimit);
        ASSERT_TRUE(result.status.has_value());
        EXPECT_EQ(*result.status, 0) << result.stderrText;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
    ExpectCompleteRun(run, false);
    EXPECT_GT(CountFault(ReadTruth(run.truth), "stall"), 0u);
}

// Ctrl-C while a page stalls for a minute: the transfer is given up and the run ends within 6 s.
TEST(CliFaultsStall, CtrlCDuringAStallEndsTheRunWithin6Seconds)
{
    const std::string stalled = VisitedDetail(2);
    ASSERT_FALSE(stalled.empty());
    RunDir run("stall-stop");
    auto siteArgs = kSite;
    siteArgs.insert(siteArgs.end(), {"--stall-path", stalled, "--stall-ms", "60000"});
    SampleSite site(run.truth, siteArgs);
    std::vector<std::string> args = CliProgram();
    const auto cliArgs = run.Args(site.BaseUrl(), kConditions);
    args.insert(args.end(), cliArgs.begin(), cliArgs.end());
    const fs::path errors = run.appDir / "stderr.txt";
    Child cli(args, false, errors);

    // The site writes a page's truth line before it starts to send the page.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ReadFile(run.truth).find("\"fault\":\"stall\"") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(500ms); // the first part of the page has arrived, the rest is held back
    ASSERT_FALSE(cli.Wait(0ms).has_value()) << "the run ended before the stall";

    const auto stopAsked = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    const auto status = cli.Wait(15s);
    const auto took = std::chrono::steady_clock::now() - stopAsked;
    ASSERT_EQ(status, 2);
    EXPECT_LT(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    ExpectCompleteRun(run, true);
    const Csv csv = ReadCsv(run.out);
    ASSERT_GE(csv.rows.size(), 1u);
    EXPECT_NE(csv.rows.back()[28], site.BaseUrl() + stalled) << "the stalled page cut short has no row";
    EXPECT_NE(ReadFile(errors).find(site.BaseUrl() + stalled + "  stopped before the page was read whole"),
              std::string::npos)
        << "it is listed instead";
}

} // namespace
} // namespace tovaro::e2e
