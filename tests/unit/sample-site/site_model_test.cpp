/*
 * Checks what SiteModel renders from a small reference database. Each test writes that database
 * afresh in a folder of its own, loads it into a SiteCatalog and builds a model from options,
 * mostly a seed. Render(path, base) returns a Page whose status, kind, body, truth row and search
 * fields (total, listed, visits) are compared. The tests cover which paths answer as search pages
 * or not found, sameness per seed, the result page's last-line data and the visits cut at the
 * total, detail markers and rows, padding and broken bytes, and per-path faults with their truth
 * lines.
 */
#include "tools/sample-site/error_pages.h"
#include "tools/sample-site/ground_truth.h"
#include "tools/sample-site/site_model.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tovaro::sample_site {
namespace {

// Base passed to every Render; a detail page's PageUrl column is this base followed by the path.
const std::string kBase = "http://127.0.0.1:8080";

// A small reference database: two prefectures (one without cities) and a short category tree.
class SampleSiteTest : public ::testing::Test {
protected:
    // The folder name joins gtest's random seed and the test name, so tests running side by side
    // do not share a database file.
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("sample_site_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        dbPath_ = dir_ / "tvo_data.db";
        // Removing the old file first keeps CREATE TABLE from failing on tables left by an earlier
        // run.
        std::filesystem::remove(dbPath_);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath_.string().c_str(), &db), SQLITE_OK);
        // Hokkaido has no cities, food-hall's code sits under food's, and the office alpha carries
        // spaces the loader must handle.
        const char* sql =
            "CREATE TABLE T01_AREA (ID INTEGER PRIMARY KEY, AreaName TEXT, AreaCtgr TEXT, AreaAlpha TEXT);"
            "CREATE TABLE T02_CITY (ID INTEGER PRIMARY KEY, AreaCode INTEGER, CityName TEXT, CityAlpha TEXT);"
            "CREATE TABLE T03_JOB (ID INTEGER PRIMARY KEY, JobCode TEXT, JobName TEXT, JobAlpha TEXT);"
            "INSERT INTO T01_AREA VALUES (1,'北海道','hokkaido','hokkaido'),(13,'東京都','kanto','tokyo');"
            "INSERT INTO T02_CITY VALUES (1,13,'新宿区','shinjuku'),(2,13,'港区','minato');"
            "INSERT INTO T03_JOB VALUES (1,'01','飲食','food'),(2,'0101','ホール','food-hall'),"
            "(3,'02','事務',' office ');";
        // sqlite3_exec runs every statement in the one string in turn and stops at the first that
        // fails.
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        std::string error;
        auto catalog = LoadSiteCatalog(dbPath_, error);
        ASSERT_TRUE(catalog) << error;
        catalog_ = *catalog;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Only the seed varies between tests; pageKb stays at 4.
    SiteModel Model(std::uint64_t seed = 1) const
    {
        SiteOptions options;
        options.seed = seed;
        options.pageKb = 4;
        return SiteModel(catalog_, options);
    }

    std::filesystem::path dir_, dbPath_;
    SiteCatalog catalog_;
};

// Trailing newlines are skipped first: for "a\nb\n\n", end is 2, start is 1, and the result is
// "b". With no newline, rfind gives npos and start + 1 wraps to 0, so the whole body comes back.
std::string LastLine(const std::string& body)
{
    const std::size_t end = body.find_last_not_of('\n');
    const std::size_t start = body.rfind('\n', end);
    return body.substr(start + 1, end - start);
}

// Five areas (the last is the whole site), three categories and fourteen option strings make 210
// paths, each of which must answer as a search page.
TEST_F(SampleSiteTest, EveryAddressTheDatabaseGivesAnswersASearchPage)
{
    const SiteModel model = Model();
    const std::vector<std::string> areas{"hokkaido/jlist/hokkaido/", "kanto/jlist/tokyo/",
                                         "kanto/jlist/tokyo/shinjuku/", "kanto/jlist/tokyo/minato/", ""};
    // The options show the accepted grammar: types joined by "-" in check-box order (7 after 9),
    // lower-case percent escapes, characters allowed unescaped, sort codes, and types, word and
    // sort combined in that order.
    const std::vector<std::string> options{"",
                                           "btp1/",
                                           "btp1-btp3-btp4-btp5-btp8-btp9-btp7/",
                                           "btp3-btp7/",
                                           "wrd%e6%9d%b1%e4%ba%ac/",
                                           "wrd%e3%82%ab%e3%83%95%e3%82%a7+%e5%ba%97%e5%93%a1/",
                                           "wrdA-Z.a_z!$'()*@09/",
                                           "srt2/", "srt6/", "srt7/", "srt8/", "srt9/",
                                           "btp4/wrd%e6%9d%b1/srt6/",
                                           "btp5-btp9/srt9/"};
    for (const auto& area : areas)
        for (const std::string job : {"food", "food-hall", "office"})
            for (const auto& option : options) {
                const std::string path = "/" + area + job + "/" + option;
                const Page page = model.Render(path, kBase);
                EXPECT_EQ(page.status, 200) << path;
                EXPECT_EQ(page.kind, PageKind::Search) << path;
            }
}

// Each path breaks one rule of the grammar or names a segment the database lacks, and must answer
// 404 as a not-found page.
TEST_F(SampleSiteTest, UnknownSegmentsAnswerNotFound)
{
    const SiteModel model = Model();
    for (const std::string path : {
             "/",                                   // no job path
             "/cook/",                              // unknown category
             "/kanto/jlist/tokyo/cook/",            // unknown category after an area
             "/kanto/jlist/osaka/food/",            // unknown prefecture
             "/hokkaido/jlist/tokyo/food/",         // region of another prefecture
             "/kanto/jlist/tokyo/sapporo/food/",    // unknown city
             "/hokkaido/jlist/hokkaido/shinjuku/food/", // city of another prefecture
             "/kanto/list/tokyo/food/",             // not a result list
             "/kanto/jlist/tokyo/food",             // no closing "/"
             "/food/btp2/",                         // unknown employment type
             "/food/btp3-btp1/",                    // types out of check-box order
             "/food/btp1-btp1/",                    // a type twice
             "/food/btp1-/",
             "/food/wrd/",                          // empty free word
             "/food/wrd+/",                         // blank free word
             "/food/wrd%E6%9D%B1/",                 // upper-case hexadecimal
             "/food/wrd%41/",                       // a letter that is never encoded
             "/food/wrd%e6%9d/",                    // not UTF-8
             "/food/wrd%e6%9/",                     // cut escape
             "/food/srt1/",                         // unknown sort order
             "/food/srt2/btp1/",                    // options out of order
             "/food/srt2/srt6/",
             "/food/food/",                         // trailing unknown segment
             "/kanto/jlist/tokyo/shinjuku/food/extra/",
             "/jobdetail/12a/",
             "/jobdetail/",
             "/hw-jobdetail/1/2/",
         }) {
        const Page page = model.Render(path, kBase);
        EXPECT_EQ(page.status, 404) << path;
        EXPECT_EQ(page.kind, PageKind::NotFound) << path;
    }
}

// Seed 7 twice must give equal bodies, rows and visits for every path, including both detail
// kinds, while seed 8 must give a different body.
TEST_F(SampleSiteTest, SameSeedGivesSamePagesAndAnotherSeedOthers)
{
    const SiteModel first = Model(7), again = Model(7), other = Model(8);
    for (const std::string path : {"/kanto/jlist/tokyo/food/", "/food/srt2/", "/jobdetail/12345678/",
                                   "/hw-jobdetail/12345678/"}) {
        const Page a = first.Render(path, kBase), b = again.Render(path, kBase), c = other.Render(path, kBase);
        EXPECT_EQ(a.body, b.body) << path;
        EXPECT_EQ(a.row, b.row) << path;
        EXPECT_EQ(a.search.visits, b.search.visits) << path;
        EXPECT_NE(a.body, c.body) << path;
    }
    // A query does not change the page, and the path names it.
    EXPECT_EQ(first.Render("/food/?page=2", kBase).body, first.Render("/food/", kBase).body);
}

// The result page's last line carries the total and every counted link; the truth visits
// the links in page order, cut at the total.
TEST_F(SampleSiteTest, ResultLineCarriesTheTotalAndTheLinksAReaderVisits)
{
    // Seed 3 is expected to give some pages whose total is smaller than their list; the check
    // after the loop counts them.
    const SiteModel model = Model(3);
    int cutByTotal = 0;
    for (const std::string job : {"food", "food-hall", "office"})
        for (const std::string sort : {"", "srt2/", "srt6/", "srt7/", "srt8/", "srt9/", "btp1/", "btp3/"}) {
            const std::string path = "/kanto/jlist/tokyo/" + job + "/" + sort;
            const Page page = model.Render(path, kBase);
            const std::string line = LastLine(page.body);
            // The total appears on the last line after the escaped totalCount key.
            EXPECT_NE(line.find("\\\"totalCount\\\"," + std::to_string(page.search.total) + ","), std::string::npos)
                << path;
            // Each search starts one past the previous match, so the links must appear in listed
            // order: a link found at offset 120 sends the next search to 121.
            std::size_t from = 0;
            for (const auto& link : page.search.listed) {
                const std::size_t at = line.find("\\\"" + link + "\\\"", from);
                ASSERT_NE(at, std::string::npos) << path << " " << link;
                from = at + 1;
            }
            // Visits expected: min(max(total, 0), listed). Total 3 with 10 listed gives 3, total 0
            // or less gives 0, and total 40 with 10 listed gives 10.
            const auto expected = std::min<std::size_t>(page.search.total < 1 ? 0 : page.search.total,
                                                        page.search.listed.size());
            ASSERT_EQ(page.search.visits.size(), expected) << path;
            // The visits must be the opening links of the list, in the same order.
            EXPECT_TRUE(std::equal(page.search.visits.begin(), page.search.visits.end(), page.search.listed.begin()));
            cutByTotal += page.search.visits.size() < page.search.listed.size();
        }
    // The set of cases the seed happens to give should include pages that cap the visits.
    EXPECT_GT(cutByTotal, 0);
}

// pagesTotal fixes the reported total at 2 and maxPostings caps the list at 3, whatever the path.
TEST_F(SampleSiteTest, ReportedTotalAndPostingCountFollowTheOptions)
{
    SiteOptions options;
    options.pagesTotal = 2;
    options.maxPostings = 3;
    const SiteModel model(catalog_, options);
    for (const std::string path : {"/food/", "/office/", "/kanto/jlist/tokyo/food/", "/food/srt2/"}) {
        const Page page = model.Render(path, kBase);
        EXPECT_EQ(page.search.total, 2) << path;
        EXPECT_LE(page.search.listed.size(), 3u) << path;
        // The visits follow the same cut as the total: two, or fewer when fewer than two links are
        // listed.
        EXPECT_EQ(page.search.visits.size(), std::min<std::size_t>(2, page.search.listed.size())) << path;
    }
}

// An ordinary detail page must hold every listed HTML marker in its body and every data key on its
// last line.
TEST_F(SampleSiteTest, DetailPagesCarryTheirMarkersAndATruthRow)
{
    const SiteModel model = Model(5);
    const Page ordinary = model.Render("/jobdetail/40123456/", kBase);
    ASSERT_EQ(ordinary.status, 200);
    for (const char* marker : {"<h4 class=\"_heading_z5a6\">勤務地</h4>", "住所</p>", "_scaleContainer_", "_dotWrapper_",
                               "_title_", "_text_o0lxj_27", "求人の特徴</h4>"})
        EXPECT_NE(ordinary.body.find(marker), std::string::npos) << marker;
    const std::string data = LastLine(ordinary.body);
    for (const char* key : {"\\\"jobId\\\"", "\\\"propertyId\\\"", "\\\"salaryText\\\"", "\\\"timeText\\\"",
                            "\\\"companyName\\\"", "\\\"tel\\\"", "\\\"fax\\\"", "\\\"entryManager\\\""})
        EXPECT_NE(data.find(key), std::string::npos) << key;
    // The row's URL is base plus path; a detail path names no area or category, so those columns
    // stay empty.
    EXPECT_EQ(ordinary.row[Col::PageUrl], kBase + "/jobdetail/40123456/");
    EXPECT_TRUE(ordinary.row[Col::Area].empty());
    EXPECT_TRUE(ordinary.row[Col::Category].empty());
    EXPECT_EQ(ordinary.row[Col::CompanyName].rfind("株式会社", 0), 0u);

    // A detail page under the hw- prefix has its own set of markers, a fixed ApplyTo text and a
    // different company-name prefix.
    const Page service = model.Render("/hw-jobdetail/40123456/", kBase);
    ASSERT_EQ(service.status, 200);
    for (const char* marker : {"<h1 ", "_jobNo_", "_infoLabel_", "_infoValue_", "_contentText", "所在地</h4>"})
        EXPECT_NE(service.body.find(marker), std::string::npos) << marker;
    EXPECT_EQ(service.row[Col::ApplyTo], "（ハローワーク求人）");
    EXPECT_EQ(service.row[Col::CompanyName].rfind("（株）", 0), 0u);
}

// Render's third argument is a minimum body size: the body must reach 1 << 20 bytes, which is
// 1,048,576.
TEST_F(SampleSiteTest, PaddingAndBrokenBytesLeaveTheTruthAlone)
{
    SiteOptions plain;
    plain.pageKb = 4;
    SiteOptions broken = plain;
    broken.badUtf8 = true;
    const SiteModel a(catalog_, plain), b(catalog_, broken);
    const Page normal = a.Render("/jobdetail/40123456/", kBase);
    const Page big = a.Render("/jobdetail/40123456/", kBase, 1u << 20);
    const Page bad = b.Render("/jobdetail/40123456/", kBase);
    EXPECT_GE(big.body.size(), 1u << 20);
    EXPECT_EQ(big.row, normal.row);
    // badUtf8 puts at least one NUL byte in the body, yet the truth row matches the clean page.
    EXPECT_NE(bad.body.find('\0'), std::string::npos);
    EXPECT_EQ(bad.row, normal.row);
    // A body cut at the cut offset ends inside the head, before any marker.
    EXPECT_EQ(normal.body.substr(0, normal.cutAt).find("</head>"), std::string::npos);
    EXPECT_GT(normal.cutAt, 0u);
}

// DecideFault answers from the path and the switches alone, so one path always meets the same
// fault.
TEST_F(SampleSiteTest, FaultsAreFixedPerPathAndTheirTruthIsAPageThatDidNotArrive)
{
    const SiteModel model = Model(9);
    FaultSwitches none, always;
    always.failRate = 1;
    FaultSwitches some;
    some.resetRate = 0.5;
    some.stallPath = "/hw-";
    int resets = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "/jobdetail/" + std::to_string(10000000 + i) + "/";
        EXPECT_EQ(model.DecideFault(path, none), Fault::None);
        EXPECT_EQ(model.DecideFault(path, always), Fault::Fail);
        EXPECT_EQ(model.DecideFault(path, some), model.DecideFault(path, some));
        resets += model.DecideFault(path, some) == Fault::Reset;
    }
    // A reset rate of 0.5 over 40 paths must reset more than 5 and fewer than 35, so the draw is
    // neither all nor none.
    EXPECT_GT(resets, 5);
    EXPECT_LT(resets, 35);
    // For this path the stall prefix wins even though a reset rate is also set.
    EXPECT_EQ(model.DecideFault("/hw-jobdetail/1/", some), Fault::Stall);

    const Page service = model.Render("/hw-jobdetail/1/", kBase);
    // TruthLine renders the truth as it would be recorded under a given fault. A failed detail
    // page keeps only its fixed ApplyTo text, and a truncated list reports total 0 and no visits.
    const std::string failed = TruthLine(service, Fault::Fail, kBase);
    EXPECT_NE(failed.find("\"fault\":\"fail\""), std::string::npos);
    EXPECT_NE(failed.find("\"row\":[\"\",\"\",\"\",\"（ハローワーク求人）\",\"\""), std::string::npos) << failed;
    const Page list = model.Render("/food/", kBase);
    EXPECT_NE(TruthLine(list, Fault::Truncate, kBase).find("\"total\":0,\"visits\":[]"), std::string::npos);
}

TEST_F(SampleSiteTest, MissingDatabaseIsReported)
{
    // This loader reports failure by filling the string passed to it.
    std::string error;
    EXPECT_FALSE(LoadSiteCatalog(dir_ / "none.db", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace tovaro::sample_site
