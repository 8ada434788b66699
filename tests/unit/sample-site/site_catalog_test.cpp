/*
 * Tests how LoadSiteCatalog reads a database and how it fails. Each database is written with the
 * fixture's WriteDatabase. For a good database the test checks the prefectures, their city alphas
 * and the trimmed job alphas. For a missing, non-SQLite or incomplete file it checks the message
 * the loader reports.
 */
#include "tools/sample-site/site_catalog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "site_fixture.h"

namespace tovaro::sample_site {
namespace {

TEST_F(SampleSiteTest, CatalogHoldsTheDatabaseSegments)
{
    // A city of no listed prefecture is left out.
    const auto path = dir_ / "orphan.db";
    // The extra city points at area code 99, which no T01_AREA row has, so the loaded catalog must
    // not show it under either prefecture.
    ASSERT_TRUE(WriteDatabase(path, std::string(kTablesSql) + kRowsSql +
                                        "INSERT INTO T02_CITY VALUES (3,99,'どこか','nowhere');"));
    const auto catalog = LoadSiteCatalog(path);
    ASSERT_TRUE(catalog) << catalog.Error();
    ASSERT_EQ(catalog->prefectures.size(), 2u);
    EXPECT_EQ(catalog->prefectures[0].areaAlpha, "hokkaido");
    EXPECT_TRUE(catalog->prefectures[0].cityAlphas.empty());
    EXPECT_EQ(catalog->prefectures[1].areaCtgr, "kanto");
    EXPECT_EQ(catalog->prefectures[1].areaAlpha, "tokyo");
    EXPECT_EQ(catalog->prefectures[1].cityAlphas, (std::set<std::string>{"minato", "shinjuku"}));
    // The database stores ' office ' with spaces, so this expects the loader to trim alphas;
    // food-hall is listed alongside its parent category.
    EXPECT_EQ(catalog->jobAlphas, (std::set<std::string>{"food", "food-hall", "office"}));
}

TEST_F(SampleSiteTest, MissingDatabaseIsReported)
{
    const auto catalog = LoadSiteCatalog(dir_ / "none.db");
    EXPECT_FALSE(catalog);
    EXPECT_FALSE(catalog.Error().empty());
    EXPECT_EQ(catalog.Error(), "no database at " + (dir_ / "none.db").string());
}

TEST_F(SampleSiteTest, UnreadableDatabasesAreReported)
{
    const auto notADatabase = dir_ / "text.db";
    std::ofstream(notADatabase) << "this is not a database, only some text that is long enough to have a header\n";
    const auto withoutJobs = dir_ / "nojobs.db";
    ASSERT_TRUE(WriteDatabase(withoutJobs, std::string(kTablesSql) + kRowsSql + "DROP TABLE T03_JOB;"));
    // Each case names a phrase its error must contain: for the text file, the phrase SQLite
    // reports for a non-database; for the dropped table, the table's name.
    for (const auto& [path, says] : {std::pair{notADatabase, "not a database"}, std::pair{withoutJobs, "T03_JOB"}}) {
        const auto catalog = LoadSiteCatalog(path);
        ASSERT_FALSE(catalog) << path;
        EXPECT_NE(catalog.Error().find(says), std::string::npos) << catalog.Error();
    }
}

} // namespace
} // namespace tovaro::sample_site
