// The options that leave postings out, against the site's truth: --unique fetches and writes each
// posting once (also across a resume) while the cap of each search still counts it; --skip-known
// fetches only the postings that are not in an earlier file, and refuses a file that is not ours
// before anything is touched.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "crawl/run_journal.h"
#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr std::size_t kPageUrlColumn = 28;

// Six searches of up to eight postings each.
const std::vector<std::string> kConditions{"--place", "北海道",     "--place", "青森県",     "--place",
                                           "岩手県",  "--category", "0",       "--category", "販売"};

// The truth lines from the `from`-th on: what one run of several against the same site requested.
std::vector<TruthEntry> TruthFrom(const fs::path& truth, std::size_t from)
{
    auto entries = ReadTruth(truth);
    entries.erase(entries.begin(), entries.begin() + static_cast<long>(std::min(from, entries.size())));
    return entries;
}

std::vector<std::string> DetailRequests(const std::vector<TruthEntry>& truth)
{
    std::vector<std::string> paths;
    for (const auto& e : truth)
        if (e.kind == "detail" || e.kind == "hw-detail")
            paths.push_back(e.path);
    return paths;
}

std::vector<std::string> SearchRequests(const std::vector<TruthEntry>& truth)
{
    std::vector<std::string> paths;
    for (const auto& e : truth)
        if (e.kind == "search")
            paths.push_back(e.path);
    return paths;
}

// The detail pages a run that leaves out the paths of `leftOut` (and, with `unique`, those it requested
// already) requests: each search's visits in order, cut at its total as the search counts them all.
std::vector<std::string> ExpectedRequests(const std::vector<TruthEntry>& truth, std::set<std::string> leftOut,
                                          bool unique)
{
    std::vector<std::string> paths;
    for (const auto& e : truth) {
        if (e.kind != "search")
            continue;
        for (const auto& visit : e.visits) {
            if (leftOut.count(visit))
                continue;
            paths.push_back(visit);
            if (unique)
                leftOut.insert(visit);
        }
    }
    return paths;
}

// The rows but the header.
std::vector<std::vector<std::string>> Rows(const fs::path& csv)
{
    auto rows = ReadCsv(csv).rows;
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

// The rows of `rows` whose page address was not in an earlier row.
std::vector<std::vector<std::string>> FirstOccurrences(const std::vector<std::vector<std::string>>& rows)
{
    std::set<std::string> seen;
    std::vector<std::vector<std::string>> firsts;
    for (const auto& row : rows)
        if (seen.insert(row.at(kPageUrlColumn)).second)
            firsts.push_back(row);
    return firsts;
}

void ExpectSameBytes(const fs::path& actual, const std::string& expected, const std::string& what)
{
    const std::string bytes = ReadFile(actual);
    if (bytes == expected)
        return;
    std::size_t at = 0;
    while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at])
        ++at;
    ADD_FAILURE() << what << ": " << bytes.size() << " bytes against " << expected.size()
                  << ", first difference at offset " << at;
}

// --- each posting once -----------------------------------------------------------------------------

struct OverlapCase {
    const char* name;
    std::vector<std::string> siteArgs;
};

class CliUnique : public ::testing::TestWithParam<OverlapCase> {};

// A run whose searches share postings, with and without --unique against the same site: with it each
// posting page is requested once, the file holds the first occurrence of each in order, and each
// search still visits the same postings (a left-out one counts toward its total).
TEST_P(CliUnique, EachPostingIsFetchedAndWrittenOnce)
{
    RunDir plain("unique-plain"), once("unique-once");
    SampleSite site(plain.truth, GetParam().siteArgs);
    const auto all = RunCli(plain.Args(site.BaseUrl(), kConditions));
    ASSERT_EQ(all.status, 0) << all.stderrText;
    const std::size_t firstRunLines = ReadTruth(plain.truth).size();
    const auto unique = RunCli(once.Args(site.BaseUrl(), Join(kConditions, {"--unique"})));
    ASSERT_EQ(unique.status, 0) << unique.stderrText;

    const auto truthAll = ReadTruth(plain.truth);
    const std::vector<TruthEntry> truthFirst(truthAll.begin(), truthAll.begin() + static_cast<long>(firstRunLines));
    const auto truthOnce = TruthFrom(plain.truth, firstRunLines);
    const auto requestsAll = DetailRequests(truthFirst), requestsOnce = DetailRequests(truthOnce);
    const std::set<std::string> distinct(requestsAll.begin(), requestsAll.end());
    const std::size_t repeats = requestsAll.size() - distinct.size();
    ASSERT_GE(repeats, 3u) << "the searches of this site share too few postings";

    EXPECT_EQ(SearchRequests(truthOnce), SearchRequests(truthFirst)) << "the same searches";
    EXPECT_EQ(std::set<std::string>(requestsOnce.begin(), requestsOnce.end()), distinct);
    EXPECT_EQ(requestsOnce.size(), distinct.size()) << "a posting page requested twice";
    // Each search visits its listed postings up to its total, the left-out ones counted.
    EXPECT_EQ(requestsOnce, ExpectedRequests(truthOnce, {}, true));
    EXPECT_EQ(requestsAll, ExpectedRequests(truthFirst, {}, false));

    const auto rowsAll = Rows(plain.out), rowsOnce = Rows(once.out);
    EXPECT_EQ(rowsAll.size(), requestsAll.size());
    EXPECT_TRUE(rowsOnce == FirstOccurrences(rowsAll))
        << rowsOnce.size() << " rows against " << FirstOccurrences(rowsAll).size()
        << ": not the rows of the run without --unique, its repeats left out";
    EXPECT_THAT(unique.stderrText, HasSubstr(std::to_string(repeats) + " posting(s) left out as already written"));
}

INSTANTIATE_TEST_SUITE_P(
    Site, CliUnique,
    ::testing::Values(
        // Totals as the site draws them: some pages report fewer than they list.
        OverlapCase{"DrawnTotals", {"--seed", "11", "--max-postings", "8", "--shared-postings", "0.6"}},
        // Every page cut at 3 of up to 8: a left-out posting not counted would let a fourth one in.
        OverlapCase{"CutAtThree",
                    {"--seed", "5", "--max-postings", "8", "--shared-postings", "0.7", "--pages-total", "3"}}),
    [](const ::testing::TestParamInfo<OverlapCase>& test) { return std::string(test.param.name); });

// The rows a resumed run keeps of the file as the kill left it: those the journal recorded.
std::vector<std::vector<std::string>> KeptRows(const fs::path& csv)
{
    const auto journal = ReadJournal(JournalPath(csv));
    if (!journal || !journal->last)
        return {};
    const fs::path kept = csv.string() + ".kept";
    std::ofstream(kept, std::ios::binary) << ReadFile(csv).substr(0, static_cast<std::size_t>(journal->last->csvBytes));
    auto rows = Rows(kept);
    fs::remove(kept);
    return rows;
}

// Detail requests in the truth past its first `from` bytes, counted on whole lines (the site may be
// writing one).
std::size_t DetailLinesSince(const fs::path& truth, std::size_t from)
{
    const std::string text = ReadFile(truth);
    std::size_t count = 0;
    for (std::size_t at = from; (at = text.find("{\"kind\":\"", at)) != std::string::npos; ++at)
        if (text.compare(at + 9, 6, "detail") == 0 || text.compare(at + 9, 9, "hw-detail") == 0)
            count += text.find('\n', at) != std::string::npos;
    return count;
}

// Killed after a third and, in a second run, after two thirds of its postings, then resumed with
// --unique --resume: the file equals an uninterrupted --unique run's, and no posting the file kept
// across the kill (the rows the journal recorded; a row written after the last record is cut off and
// read again) is requested again, also where a later search lists it.
TEST(CliUniqueResume, KilledThenResumedWritesTheUninterruptedFile)
{
    const std::vector<std::string> siteArgs{"--seed", "11", "--max-postings", "8", "--shared-postings", "0.6"};
    RunDir whole("unique-resume-whole"), run("unique-resume");
    SampleSite site(run.truth, siteArgs);
    const auto conditions = Join(kConditions, {"--unique"});
    const auto uninterrupted = RunCli(whole.Args(site.BaseUrl(), conditions));
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.stderrText;
    const std::string expected = ReadFile(whole.out);
    const std::size_t postings = Rows(whole.out).size();
    ASSERT_GE(postings, 15u);
    std::size_t keptListedAgain = 0;
    for (const std::size_t killAfter : {postings / 3, 2 * postings / 3}) {
        SCOPED_TRACE("killed after " + std::to_string(killAfter) + " postings");
        fs::remove(run.out);
        const std::size_t truthStart = ReadFile(run.truth).size();
        {
            // A pause of 30 ms a page gives time to kill the run where it stands.
            Child cli(CliCommand(run.Args(site.BaseUrl(), Join(conditions, {"--pace-ms", "30"}))), false);
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            std::optional<int> ended;
            while (!ended && DetailLinesSince(run.truth, truthStart) < killAfter &&
                   std::chrono::steady_clock::now() < deadline)
                ended = cli.Wait(2ms);
            ASSERT_FALSE(ended) << "the run ended before the kill";
            cli.Signal(SIGKILL);
            ASSERT_EQ(cli.Wait(5s), 128 + SIGKILL);
        }
        std::set<std::string> kept;
        for (const auto& row : KeptRows(run.out))
            kept.insert(row.at(kPageUrlColumn).substr(site.BaseUrl().size()));
        ASSERT_FALSE(kept.empty());
        const std::size_t linesAtKill = ReadTruth(run.truth).size();
        const auto result = RunCli(run.Args(site.BaseUrl(), Join(conditions, {"--resume"})));
        ASSERT_EQ(result.status, 0) << result.stderrText;
        const auto resumedPart = TruthFrom(run.truth, linesAtKill);
        for (const auto& path : DetailRequests(resumedPart))
            EXPECT_EQ(kept.count(path), 0u) << path << " was kept before the kill and requested again";
        for (const auto& path : ListedVisits(resumedPart))
            keptListedAgain += kept.count(path);
        ExpectSameBytes(run.out, expected, "the resumed file against the uninterrupted one");
        EXPECT_FALSE(fs::exists(JournalPath(run.out)));
    }
    EXPECT_GT(keptListedAgain, 0u) << "no kept posting was listed again after a kill: the case is not shown";
}

// --- postings of an earlier file -------------------------------------------------------------------

// A run, then the same searches again once the site lists two new postings a search, with
// --skip-known of the first file: no known posting is requested, only the list pages and the new
// postings are, and the second file holds exactly the new postings' rows.
TEST(CliSkipKnown, RerunFetchesOnlyTheNewPostings)
{
    RunDir first("known-first"), second("known-second");
    const std::vector<std::string> siteArgs{"--seed", "11", "--max-postings", "8"};
    std::string port;
    {
        SampleSite site(first.truth, siteArgs);
        port = PortOf(site.BaseUrl());
        const auto result = RunCli(first.Args(site.BaseUrl(), kConditions));
        ASSERT_EQ(result.status, 0) << result.stderrText;
    }
    std::set<std::string> known;
    for (const auto& row : Rows(first.out))
        known.insert(row.at(kPageUrlColumn));
    ASSERT_GE(known.size(), 10u);
    const std::string firstFile = ReadFile(first.out);

    // The same site at the same address (page addresses hold it), now with two more postings a page.
    SampleSite site(second.truth, Join(siteArgs, {"--port", port, "--new-postings", "2"}));
    const auto result = RunCli(second.Args(site.BaseUrl(), Join(kConditions, {"--skip-known", first.out.string()})));
    ASSERT_EQ(result.status, 0) << result.stderrText;

    const auto truth = ReadTruth(second.truth);
    EXPECT_EQ(SearchRequests(truth), SearchRequests(ReadTruth(first.truth))) << "the same list pages";
    std::set<std::string> knownPaths;
    for (const auto& address : known)
        knownPaths.insert(address.substr(site.BaseUrl().size()));
    const auto requests = DetailRequests(truth);
    for (const auto& path : requests)
        EXPECT_EQ(knownPaths.count(path), 0u) << path << " is in the earlier file and was requested";
    // The new postings: what the searches visit now and did not visit then.
    const auto visitedThen = ListedVisits(ReadTruth(first.truth));
    std::vector<std::string> fresh;
    for (const auto& path : ListedVisits(truth))
        if (std::find(visitedThen.begin(), visitedThen.end(), path) == visitedThen.end())
            fresh.push_back(path);
    ASSERT_GE(fresh.size(), 6u);
    EXPECT_EQ(requests, fresh) << "the requests are the new postings, in the order the searches list them";
    EXPECT_EQ(requests, ExpectedRequests(truth, knownPaths, false));

    const Csv csv = ReadCsv(second.out);
    EXPECT_TRUE(csv.complete);
    ExpectRowsEqualTruth(csv, truth);
    EXPECT_THAT(result.stderrText,
                HasSubstr(std::to_string(known.size()) + " posting(s) left out as already in an earlier file"));
    EXPECT_TRUE(ReadFile(first.out) == firstFile) << "the known file was changed";
}

// A known file that is not a CSV of this program is refused before anything is touched: exit 64,
// the output file as it was, no journal, no request to the site.
TEST(CliSkipKnown, FileThatIsNotOursIsRefused)
{
    RunDir run("known-refused");
    SampleSite site(run.truth, {"--seed", "11", "--drawn-pages"});
    const fs::path known = run.appDir / "known.csv";
    const struct {
        const char* name;
        const char* bytes; // nullptr: no file
        // clang-format off
    } cases[] = {
        {"no file", nullptr},
        {"empty", ""},
        {"another header", "\"a\",\"b\"\r\n\"1\",\"2\"\r\n"},
        {"plain text", "https://example.com/jobdetail/1/\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(known);
        if (c.bytes)
            std::ofstream(known, std::ios::binary) << c.bytes;
        std::ofstream(run.out, std::ios::binary) << "kept";
        const auto result = RunCli(run.Args(site.BaseUrl(), Join(kConditions, {"--skip-known", known.string()})));
        EXPECT_EQ(result.status, 64) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr(known.string()));
        EXPECT_EQ(ReadFile(run.out), "kept");
        EXPECT_FALSE(fs::exists(JournalPath(run.out)));
    }
    EXPECT_TRUE(ReadTruth(run.truth).empty()) << "the site was asked for pages";
}

} // namespace
} // namespace tovaro::e2e
