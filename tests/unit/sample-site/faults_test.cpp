/*
 * Tests how the sample site picks a fault for each request and what the truth records for it.
 * DecideFault maps a seed, a path and FaultSwitches to a single Fault, trying the path switches
 * before any rate. RequestFaults keeps state across requests: how often each path has answered
 * busy, and how many requests have come in, for dieAfter. ContentArrives and TruthLine decide
 * whether a reader would get the content; when it would not, the truth is that of a page that
 * never arrived.
 */
#include "tools/sample-site/faults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "site_fixture.h"
#include "tools/sample-site/ground_truth.h"
#include "tools/sample-site/padded_body.h"

namespace tovaro::sample_site {
namespace {

TEST_F(SampleSiteTest, FaultsAreFixedPerPathAndTheirTruthIsAPageThatDidNotArrive)
{
    const SiteModel model = Model(9);
    FaultSwitches none, always;
    always.failRate = 1;
    FaultSwitches some;
    some.resetRate = 0.5;
    some.stallPath = "/hw-";
    // With resetRate 0.5, about half of 40 paths should reset; the band 5..35 only rules out a
    // rate being ignored or applied to all.
    int resets = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "/jobdetail/" + std::to_string(10000000 + i) + "/";
        EXPECT_EQ(model.DecideFault(path, none), Fault::None);
        EXPECT_EQ(model.DecideFault(path, always), Fault::Fail);
        EXPECT_EQ(model.DecideFault(path, some), model.DecideFault(path, some));
        resets += model.DecideFault(path, some) == Fault::Reset;
    }
    EXPECT_GT(resets, 5);
    EXPECT_LT(resets, 35);
    // The service path matches stallPath "/hw-", and a path switch wins over the reset rate.
    EXPECT_EQ(model.DecideFault("/hw-jobdetail/1/", some), Fault::Stall);

    const Page service = model.Render("/hw-jobdetail/1/", kBase);
    const std::string failed = TruthLine(service, Fault::Fail, kBase);
    EXPECT_NE(failed.find("\"fault\":\"fail\""), std::string::npos);
    // A failed service page keeps only the ApplyTo mark, in the fourth column; every other column
    // before it is empty.
    EXPECT_NE(failed.find("\"row\":[\"\",\"\",\"\",\"（ハローワーク求人）\",\"\""), std::string::npos) << failed;
    const Page list = model.Render("/food/", kBase);
    // A truncated result page records a total of 0 and no visits.
    EXPECT_NE(TruthLine(list, Fault::Truncate, kBase).find("\"total\":0,\"visits\":[]"), std::string::npos);
}

// Each path switch gets its fault; where several match, the first of redirect, endless, big, busy,
// stall wins, and a path switch wins over every rate.
TEST(SampleSiteFaults, PathSwitchesInTheirOrder)
{
    // Each case path contains its own switch and every later one. Each case thus checks the
    // priority order, and failRate 1 shows that rates come only after all path switches.
    FaultSwitches all;
    all.redirectPath = "/a/";
    all.endlessPath = "/b/";
    all.bigPath = "/c/";
    all.busyPath = "/d/";
    all.stallPath = "/e/";
    all.failRate = 1;
    const struct {
        const char* path;
        Fault fault;
        // clang-format off
    } cases[] = {
        {"/a/b/c/d/e/", Fault::Redirect}, {"/b/c/d/e/", Fault::Endless}, {"/c/d/e/", Fault::Big},
        {"/d/e/", Fault::Busy},           {"/e/", Fault::Stall},         {"/f/", Fault::Fail},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(FaultName(DecideFault(4, c.path, all)), FaultName(c.fault)) << c.path;
    // With default switches no path switch or rate applies, so the fault is None.
    EXPECT_EQ(DecideFault(4, "/f/", FaultSwitches{}), Fault::None);
}

TEST(SampleSiteFaults, BusyRateMarksAShareOfPathsTheSameEveryTime)
{
    FaultSwitches some;
    some.busyRate = 0.5;
    int busy = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "/jobdetail/" + std::to_string(20000000 + i) + "/";
        busy += DecideFault(3, path, some) == Fault::Busy;
        EXPECT_EQ(DecideFault(3, path, some), DecideFault(3, path, some)) << path;
    }
    EXPECT_GT(busy, 5);
    EXPECT_LT(busy, 35);
}

// A busy path answers 503 to its first busyCount requests, counted per path, then serves its page;
// other paths and pages that do not exist are not counted.
TEST(SampleSiteFaults, BusyPathIsBusyForItsFirstRequestsOnly)
{
    for (const int count : {0, 1, 2, 3}) {
        FaultSwitches switches;
        switches.busyPath = "/jobdetail/";
        switches.busyCount = count;
        RequestFaults faults(1, switches);
        std::string seen;
        for (const char* path : {"/jobdetail/1/", "/jobdetail/2/", "/jobdetail/1/", "/food/", "/jobdetail/1/",
                                 "/jobdetail/2/", "/jobdetail/1/", "/jobdetail/2/"})
            seen += FaultName(faults.Next(path, true)).front();
        // A request for a page that does not exist reports none and is not counted against
        // busyCount.
        EXPECT_EQ(FaultName(faults.Next("/jobdetail/3/", false)), "none") << "a 404 is never busy";
        const std::string expected[] = {"nnnnnnnn", "bbnnnnnn", "bbbnnbnn", "bbbnbbnb"};
        EXPECT_EQ(seen, expected[count]) << "busy count " << count;
    }
}

// After dieAfter requests of any kind every request finds the site dead; nothing else changes before.
TEST(SampleSiteFaults, SiteDiesAfterItsCountOfRequests)
{
    // -1 never dies and 0 is dead from the first request. Every third request is not a page, which
    // answers None while alive but still counts: with dieAfter 2, requests 0 and 1 stall and all
    // later ones are dead.
    for (const long long dieAfter : {-1LL, 0LL, 2LL, 5LL}) {
        FaultSwitches switches;
        switches.dieAfter = dieAfter;
        switches.stallPath = "/jobdetail/";
        RequestFaults faults(1, switches);
        for (long long i = 0; i < 8; ++i) {
            const bool page = i % 3 != 2;
            const Fault fault = faults.Next("/jobdetail/1/", page);
            const Fault alive = page ? Fault::Stall : Fault::None;
            EXPECT_EQ(FaultName(fault), FaultName(dieAfter >= 0 && i >= dieAfter ? Fault::Dead : alive))
                << "die after " << dieAfter << ", request " << i;
        }
    }
}

// What a reader gets from each new fault: nothing of the content, but for a big page that fits in
// what a reader keeps.
TEST_F(SampleSiteTest, NewFaultsTellWhetherTheContentArrived)
{
    const SiteModel model = Model(9);
    const Page detail = model.Render("/jobdetail/12345678/", kBase);
    const Page list = model.Render("/food/", kBase);
    ASSERT_FALSE(detail.row[Col::CompanyName].empty());
    ASSERT_FALSE(list.search.visits.empty());
    // Only Big can still deliver content, and only while the body fits in kReaderBodyCap; one byte
    // more and the content lies past what a reader keeps.
    const struct {
        Fault fault;
        std::uint64_t bodyBytes;
        bool arrives;
        // clang-format off
    } cases[] = {
        {Fault::Redirect, 0, false},
        {Fault::Endless, UINT64_MAX, false},
        {Fault::Busy, 0, false},
        {Fault::Dead, 0, false},
        {Fault::Big, kReaderBodyCap, true},
        {Fault::Big, kReaderBodyCap + 1, false},
        {Fault::Big, 1ull << 30, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string name(FaultName(c.fault));
        EXPECT_EQ(ContentArrives(c.fault, c.bodyBytes), c.arrives) << name << " " << c.bodyBytes;
        const std::string line = TruthLine(detail, c.fault, kBase, c.bodyBytes);
        EXPECT_NE(line.find("\"fault\":\"" + name + "\""), std::string::npos) << line;
        // The company name appears in the truth exactly when the content arrives, while the page
        // URL is written in every case.
        EXPECT_EQ(line.find(detail.row[Col::CompanyName]) != std::string::npos, c.arrives) << name;
        EXPECT_NE(line.find("\"" + kBase + "/jobdetail/12345678/\"]"), std::string::npos) << name;
        const std::string search = TruthLine(list, c.fault, kBase, c.bodyBytes);
        // The result page's visits are listed only when its content arrives.
        EXPECT_EQ(search.find("\"visits\":[]") == std::string::npos, c.arrives) << name;
    }
}

} // namespace
} // namespace tovaro::sample_site
