// A row is the posting its address names, whatever the connection brings: a response sent twice or
// followed by another, a compressed body cut short or sent unasked, a maintenance page where a result
// list belongs. Each run's rows equal the truth of the postings they name, and its end says what
// happened.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "crawl/run_journal.h"
#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Four searches of up to six postings each.
const std::vector<std::string> kConditions{"--place",    "北海道", "--place",    "青森県",
                                           "--category", "0",      "--category", "販売"};
const std::vector<std::string> kSite{"--seed", "11", "--max-postings", "6"};

// What a fault-free run of kConditions asks for: its searches' result pages and the detail pages
// they list, in order, and the rows it writes.
struct FaultFree {
    std::vector<std::string> searches, visits;
    std::size_t rows = 0;
};

const FaultFree& Probe()
{
    static const FaultFree probe = [] {
        FaultFree f;
        RunDir run("pages-probe");
        {
            SampleSite site(run.truth, kSite);
            EXPECT_EQ(RunCli(run.Args(site.BaseUrl(), kConditions)).status, 0);
        }
        const auto truth = ReadTruth(run.truth);
        for (const TruthEntry& entry : truth)
            if (entry.kind == "search")
                f.searches.push_back(entry.path);
        f.visits = ListedVisits(truth);
        f.rows = ReadCsv(run.out).rows.size();
        return f;
    }();
    return probe;
}

struct PageFault {
    const char* name;
    std::vector<std::string> siteArgs, cliArgs;
    int status;
    std::string said; // on stderr; empty: nothing asked
    std::size_t rowsLess;
};

// Runs each case against its own site: every row equals the truth of the posting its address names,
// no posting has two rows, the exit status and stderr say what happened.
void RunCases(const std::vector<PageFault>& cases)
{
    for (const PageFault& c : cases) {
        SCOPED_TRACE(c.name);
        RunDir run("pages-fault");
        SampleSite site(run.truth, Join(kSite, c.siteArgs));
        const auto result = RunCli(run.Args(site.BaseUrl(), Join(kConditions, c.cliArgs)));
        EXPECT_EQ(result.status, c.status) << result.stderrText;
        if (!c.said.empty()) {
            EXPECT_THAT(result.stderrText, HasSubstr(c.said));
        }
        EXPECT_THAT(result.stderrText, Not(HasSubstr("nothing found")));
        const Csv csv = ReadCsv(run.out);
        ExpectRowsEqualTruth(csv, ReadTruth(run.truth));
        std::set<std::string> addresses;
        for (std::size_t r = 1; r < csv.rows.size(); ++r)
            EXPECT_TRUE(addresses.insert(csv.rows[r].back()).second) << "two rows for " << csv.rows[r].back();
        EXPECT_EQ(csv.rows.size(), Probe().rows - c.rowsLess);
    }
}

// A detail page sent twice, or followed by a response with another posting's page, leaves that page
// waiting on the connection: the next posting's request gets it, sees another posting named in it,
// drops the connection and asks again.
TEST(CliHonestPages, AResponseOutOfStepAfterADetailPageGivesNoRowOfAnotherPosting)
{
    const auto& visits = Probe().visits;
    ASSERT_GE(visits.size(), 8u);
    RunCases({
        {"one posting sent twice", {"--twice-path", visits[1]}, {}, 0, "", 0},
        {"one posting followed by another posting's page", {"--extra-path", visits[1]}, {}, 0, "", 0},
        {"every posting sent twice", {"--twice-path", "jobdetail/"}, {}, 0, "", 0},
        {"every posting followed by another's page", {"--extra-path", "jobdetail/"}, {}, 0, "", 0},
    });
}

// A result page sent twice leaves a copy that names no posting: the download layer must not hand
// bytes nobody asked for to the next request.
TEST(CliHonestPages, AResponseOutOfStepAfterAResultPageGivesNoRow)
{
    const auto& searches = Probe().searches;
    ASSERT_FALSE(searches.empty());
    RunCases({
        {"a result page sent twice", {"--twice-path", searches[0]}, {}, 0, "", 0},
        {"a result page followed by another posting's page", {"--extra-path", searches[0]}, {}, 0, "", 0},
    });
}

// A compressed body that never reaches its end is a page cut short (tried again, then listed, no
// row); one compressed unasked is decoded.
TEST(CliHonestPages, CompressedBodiesCutShortOrSentUnasked)
{
    const auto& visits = Probe().visits;
    ASSERT_GE(visits.size(), 8u);
    RunCases({
        {"a posting's gzip cut short", {"--cut-gzip-path", visits[1]}, {"--compressed"}, 4, visits[1], 1},
        {"a posting's gzip cut short, unasked", {"--cut-gzip-path", visits[1]}, {}, 4, visits[1], 1},
        {"a posting gzip-compressed unasked", {"--unasked-gzip-path", visits[1]}, {}, 0, "", 0},
        {"a result page gzip-compressed unasked", {"--unasked-gzip-path", Probe().searches[0]}, {}, 0, "", 0},
    });
}

// A maintenance page (HTTP 200) where a result list belongs states no total: a failed page, tried
// again, listed, the journal kept, and --resume fetches the search once the site is back. A search
// that truly finds nothing still ends as nothing found.
TEST(CliHonestPages, AResultPageWithoutItsTotalIsAFailedPageThatResumeFetches)
{
    const std::string search = Probe().searches.at(0);
    RunDir run("pages-maintenance");
    std::string port;
    {
        SampleSite site(run.truth, Join(kSite, {"--maintenance-path", search}));
        port = PortOf(site.BaseUrl());
        const auto result = RunCli(run.Args(site.BaseUrl(), kConditions));
        EXPECT_EQ(result.status, 4) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr(search + "  not a result list (no total)"));
        EXPECT_THAT(result.stderrText, Not(HasSubstr("nothing found")));
        const auto truth = ReadTruth(run.truth);
        EXPECT_EQ(std::count_if(truth.begin(), truth.end(), [&](const TruthEntry& e) { return e.path == search; }), 3)
            << "three attempts";
        ExpectRowsEqualTruth(ReadCsv(run.out), truth);
        ASSERT_TRUE(fs::exists(JournalPath(run.out)));
    }
    SampleSite back(run.truth, Join(kSite, {"--port", port}));
    const auto resumed = RunCli(run.Args(back.BaseUrl(), Join(kConditions, {"--resume"})));
    EXPECT_EQ(resumed.status, 0) << resumed.stderrText;
    EXPECT_EQ(ReadCsv(run.out).rows.size(), Probe().rows);
    EXPECT_FALSE(fs::exists(JournalPath(run.out)));

    RunDir empty("pages-empty");
    SampleSite site(empty.truth, {"--pages-total", "0"}); // every result page states 0
    const auto nothing = RunCli(empty.Args(site.BaseUrl(), {"--place", "東京都", "--category", "0"}));
    EXPECT_EQ(nothing.status, 1) << nothing.stderrText;
    EXPECT_THAT(nothing.stderrText, HasSubstr("nothing found"));
    EXPECT_FALSE(fs::exists(JournalPath(empty.out)));
}

// Each posting once includes the removed: a posting answered 404 is not asked for again when a later
// search lists it too.
TEST(CliHonestPages, EachPostingOnceAsksForARemovedPostingOnce)
{
    const std::vector<std::string> shared = Join(kSite, {"--shared-postings", "0.5"});
    std::string twice;
    {
        RunDir probe("pages-shared-probe");
        SampleSite site(probe.truth, shared);
        ASSERT_EQ(RunCli(probe.Args(site.BaseUrl(), kConditions)).status, 0);
        const auto visits = ListedVisits(ReadTruth(probe.truth));
        for (std::size_t i = 0; i < visits.size() && twice.empty(); ++i)
            if (std::count(visits.begin(), visits.end(), visits[i]) > 1)
                twice = visits[i];
    }
    ASSERT_FALSE(twice.empty()) << "no posting listed by two searches";
    RunDir run("pages-shared-removed");
    SampleSite site(run.truth, Join(shared, {"--status-path", twice + "=404"}));
    const auto result = RunCli(run.Args(site.BaseUrl(), Join(kConditions, {"--unique"})));
    EXPECT_EQ(result.status, 0) << result.stderrText;
    const auto truth = ReadTruth(run.truth);
    EXPECT_EQ(std::count_if(truth.begin(), truth.end(), [&](const TruthEntry& e) { return e.path == twice; }), 1);
}

} // namespace
} // namespace tovaro::e2e
