// Complete mode against the sample site's population: a search larger than its result page is split
// until every part fits, so a run collects (nearly) every posting the site holds for the user's
// conditions, fetches none twice, writes none outside them, and pays one list page per split. A
// plain run of the same conditions collects the first pages only and says so.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "crawl/run_journal.h"
#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::size_t kPlaceColumn = 1;
constexpr std::size_t kCategoryColumn = 2;
constexpr std::size_t kPageUrlColumn = 28;

// Two prefectures whose searches report totals in the hundreds on the default site.
const std::vector<std::string> kConditions{"--place", "青森県", "--place", "岩手県", "--category", "飲食・フード"};

// The CSV's rows without its header.
std::vector<std::vector<std::string>> Postings(const fs::path& csv)
{
    auto rows = ReadCsv(csv).rows;
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

struct RunFigures {
    std::set<std::string> held;      // what the site holds for the conditions
    std::set<std::string> collected; // the rows' postings
    std::size_t detailRequests = 0;
    std::size_t listRequests = 0;
    int downloads = 0;
    bool fetchedTwice = false;
};

// What a run against the site at `base` collected, against what the site holds for the searches
// the run's report lists.
RunFigures Figures(const RunDir& run, const std::string& base, const fs::path& report)
{
    RunFigures f;
    const Json json = Json::parse(ReadFile(report));
    f.downloads = json["downloads"].get<int>();
    std::set<std::string> userSearches;
    for (const Json& s : json["searches"])
        userSearches.insert(s["address"].get<std::string>().substr(base.size()));
    std::map<std::string, int> requested;
    for (const TruthEntry& e : ReadTruth(run.truth)) {
        if (e.kind == "search") {
            ++f.listRequests;
            if (userSearches.count(e.path))
                f.held.insert(e.matches.begin(), e.matches.end());
        } else if (++requested[e.path] > 1) {
            f.fetchedTwice = true;
        }
    }
    f.detailRequests = requested.size();
    for (const auto& row : Postings(run.out))
        f.collected.insert(row[kPageUrlColumn].substr(base.size()));
    return f;
}

double Coverage(const RunFigures& f)
{
    std::size_t inside = 0;
    for (const auto& path : f.collected)
        inside += f.held.count(path);
    return f.held.empty() ? 0 : static_cast<double>(inside) / static_cast<double>(f.held.size());
}

TEST(CompleteMode, CollectsWhatTheSiteHoldsWhereAPlainRunGetsTheFirstPages)
{
    double plainCoverage = 0;
    {
        RunDir run("complete-plain");
        SampleSite site(run.truth);
        const fs::path report = run.appDir / "plain.json";
        const auto result = RunCli(run.Args(site.BaseUrl(), Join(kConditions, {"--report", report.string()})));
        ASSERT_EQ(result.status, 0) << result.stderrText;
        EXPECT_THAT(result.stderrText,
                    HasSubstr("2 search(es) fetched only the first page of what the site holds; --complete "
                              "fetches the rest too."));
        const RunFigures f = Figures(run, site.BaseUrl(), report);
        plainCoverage = Coverage(f);
        EXPECT_EQ(f.collected.size(), 60u); // two first pages of 30
        const Json json = Json::parse(ReadFile(report));
        EXPECT_EQ(json["firstPageOnly"], 2);
        EXPECT_EQ(json["searches"][0]["shortfall"], json["searches"][0]["total"].get<int>() - 30);
    }
    RunDir run("complete-split");
    SampleSite site(run.truth);
    const fs::path report = run.appDir / "complete.json";
    const auto result = RunCli(
        run.Args(site.BaseUrl(), Join(kConditions, {"--complete", "--report", report.string()})));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_THAT(result.stderrText, Not(HasSubstr("--complete fetches the rest")));
    const RunFigures f = Figures(run, site.BaseUrl(), report);
    const double coverage = Coverage(f);
    RecordProperty("coverage_complete_percent", static_cast<int>(coverage * 100));
    RecordProperty("coverage_plain_percent", static_cast<int>(plainCoverage * 100));
    std::cout << "coverage: complete " << coverage * 100 << " %, plain " << plainCoverage * 100 << " % of "
              << f.held.size() << " postings; downloads " << f.downloads << " for " << f.collected.size()
              << " postings and " << f.listRequests << " list pages\n";
    EXPECT_GE(f.held.size(), 400u) << "the conditions should hold hundreds of postings";
    EXPECT_GE(coverage, 0.95);
    EXPECT_FALSE(f.fetchedTwice);
    for (const auto& path : f.collected)
        EXPECT_TRUE(f.held.count(path)) << path << " is outside the conditions";
    EXPECT_LE(f.downloads, 1.3 * static_cast<double>(f.collected.size() + f.listRequests));
    EXPECT_EQ(f.detailRequests, f.collected.size());
    // Every row keeps the caption of the search the user chose.
    for (const auto& row : Postings(run.out)) {
        EXPECT_TRUE(row[kPlaceColumn] == "青森県" || row[kPlaceColumn] == "岩手県") << row[kPlaceColumn];
        EXPECT_EQ(row[kCategoryColumn], "飲食・フード");
    }
    const Json json = Json::parse(ReadFile(report));
    ASSERT_EQ(json["searches"].size(), 2u);
    for (const Json& s : json["searches"]) {
        EXPECT_GT(s["splits"].get<int>(), 0);
        EXPECT_EQ(s["shortfall"].get<int>(), s["total"].get<int>() - s["reached"].get<int>());
    }
}

// A search that splitting cannot cover (every narrower page lists fewer than its total) says how
// many postings it did not reach: in the summary, the report's column and a warning.
TEST(CompleteMode, SaysWhatSplittingCouldNotReach)
{
    RunDir run("complete-short");
    SampleSite site(run.truth, {"--per-page", "2"});
    const fs::path report = run.appDir / "short.json";
    const auto result = RunCli(run.Args(site.BaseUrl(), {"--place", "秋田県", "--category", "ホール・配膳", "--type",
                                                         "1", "--complete", "--report", report.string()}));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const Json json = Json::parse(ReadFile(report));
    const Json& search = json["searches"][0];
    ASSERT_GT(search["shortfall"].get<int>(), 0);
    EXPECT_THAT(result.stderrText, HasSubstr("not reached " + std::to_string(search["shortfall"].get<int>())));
    ASSERT_EQ(json["warnings"].size(), 1u) << json["warnings"].dump();
    EXPECT_EQ(json["warnings"][0]["kind"], "shortfall");
    EXPECT_THAT(ReadFile(run.appDir / "short.json"), Not(HasSubstr("\"hint\"")));
}

// A complete run stopped by a dying site goes on with --resume to the bytes of an uninterrupted run.
TEST(CompleteMode, ResumesToTheFileOfAnUninterruptedRun)
{
    const std::vector<std::string> conditions{"--place", "秋田県", "--category", "飲食・フード", "--complete"};
    RunDir run("complete-resume");
    std::string port;
    {
        SampleSite dying(run.truth, {"--die-after", "120"});
        port = PortOf(dying.BaseUrl());
        const auto result = RunCli(run.Args(dying.BaseUrl(), conditions));
        ASSERT_EQ(result.status, 9) << result.stderrText;
        ASSERT_TRUE(fs::exists(JournalPath(run.out)));
    }
    SampleSite back(run.truth, {"--port", port});
    auto resumed = conditions;
    resumed.push_back("--resume");
    const auto result = RunCli(run.Args(back.BaseUrl(), resumed));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // The page addresses hold the base address: the uninterrupted run goes to the same site.
    RunDir again("complete-whole");
    ASSERT_EQ(RunCli(again.Args(back.BaseUrl(), conditions)).status, 0);
    EXPECT_TRUE(ReadFile(run.out) == ReadFile(again.out)) << "not the file of an uninterrupted run";
}

} // namespace
} // namespace tovaro::e2e
