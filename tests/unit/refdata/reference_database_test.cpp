// ReferenceDatabase against small databases built by each test.

#include "refdata/reference_database.h"

#include "common/platform.h"
#include "common/sjis_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tovaro {
namespace {

namespace fs = std::filesystem;

// A folder laid out like the program's own (db/tvo_data.db), removed after the test.
class TinyDatabase : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // A folder name with characters that a file address must escape.
        appDir_ = fs::path(testing::TempDir()) /
                  (std::string("refdata ツール #1 100%-") + info->test_suite_name() + "-" + info->name());
        // Clears leftovers of a run that died before TearDown.
        fs::remove_all(appDir_);
        fs::create_directories(appDir_ / "db");
    }
    void TearDown() override
    {
        // writer_ is null unless Build ran, and sqlite3_close accepts null. The connection is
        // closed before the folder is removed.
        sqlite3_close(writer_);
        fs::remove_all(appDir_);
    }

    fs::path DbFile() const { return appDir_ / "db" / "tvo_data.db"; }

    // Creates the file with the given statements, on a connection that stays open for the test.
    void Build(const std::string& sql)
    {
        // A failed ASSERT here leaves only Build, so the test body goes on and fails at its own
        // later checks.
        ASSERT_EQ(sqlite3_open(PathToUtf8(DbFile()).c_str(), &writer_), SQLITE_OK);
        // sqlite3_exec runs each ';'-separated statement in turn and stops at the first error.
        ASSERT_EQ(sqlite3_exec(writer_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(writer_);
    }

    // Two prefectures, the second without cities; one city name holds a quote.
    void BuildSample()
    {
        // '' inside an SQL literal stands for one quote, so the third city is stored with a single
        // quote in its name.
        Build(
            "CREATE TABLE T01_AREA (ID INTEGER PRIMARY KEY, AreaName TEXT, AreaCtgr TEXT, AreaAlpha TEXT);"
            "CREATE TABLE T02_CITY (ID INTEGER PRIMARY KEY, AreaCode INTEGER, CityName TEXT, CityAlpha TEXT);"
            "CREATE TABLE T03_JOB (ID INTEGER PRIMARY KEY, JobCode TEXT, JobName TEXT, JobAlpha TEXT);"
            "INSERT INTO T01_AREA VALUES (1, '北海道', 'hokkaido', 'hokkaido'), (2, '青森県', 'tohoku', 'aomori');"
            "INSERT INTO T02_CITY VALUES (1, 1, '札幌市', 'sapporo'), (2, 1, '森町', 'mori'),"
            "                            (3, 1, 'オハラ''ズ町', 'oharazu');"
            "INSERT INTO T03_JOB VALUES (1, '01', '飲食・フード', 'food'), (2, '0101', 'ホール・配膳', 'food-hall');");
    }

    fs::path appDir_;
    // Opened by Build and kept open until TearDown, so a test can hold a transaction on it.
    sqlite3* writer_ = nullptr;
};

SjisText Sjis(const char* utf8)
{
    return Utf8ToSjis(utf8);
}

TEST_F(TinyDatabase, MissingFileIsNotFoundAndReadsGiveNothing)
{
    ReferenceDatabase db;
    // With no file, opening fails, yet DatabasePath still names where it looked, and reads fail
    // with a non-empty reason.
    EXPECT_FALSE(db.OpenReferenceDatabase(appDir_));
    EXPECT_FALSE(db.DatabaseFound());
    EXPECT_EQ(db.DatabasePath(), DbFile());
    const auto names = db.ReadPrefectureNames();
    EXPECT_FALSE(names);
    EXPECT_FALSE(names.Error().empty());
}

TEST_F(TinyDatabase, ListsComeInIdOrderAsShiftJis)
{
    BuildSample();
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(appDir_));

    // Rows come in ID order as Shift-JIS, and the doubled quote is now a single one.
    EXPECT_EQ(*db.ReadPrefectureNames(), (std::vector<SjisText>{Sjis("北海道"), Sjis("青森県")}));
    EXPECT_EQ(*db.ReadCityNames(1), (std::vector<SjisText>{Sjis("札幌市"), Sjis("森町"), Sjis("オハラ'ズ町")}));
    const auto jobs = db.ReadJobCategories();
    ASSERT_TRUE(jobs) << jobs.Error();
    ASSERT_EQ(jobs->size(), 2u);
    EXPECT_EQ((*jobs)[0].jobCode, "01");
    EXPECT_EQ((*jobs)[0].jobName, Sjis("飲食・フード"));
    EXPECT_EQ((*jobs)[1].jobCode, "0101");
    EXPECT_EQ((*jobs)[1].jobAlpha, "food-hall");
}

TEST_F(TinyDatabase, PrefectureWithoutCitiesGivesEmptyListWithoutError)
{
    BuildSample();
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(appDir_));
    const auto cities = db.ReadCityNames(2);
    ASSERT_TRUE(cities) << cities.Error();
    EXPECT_TRUE(cities->empty());
}

TEST_F(TinyDatabase, PrefecturePartIsLookedUpByPositionPlusOne)
{
    BuildSample();
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(appDir_));

    const auto first = db.ReadPrefecturePart(0);
    // Both the read result and the optional part inside it must be present.
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->areaCtgr, "hokkaido");
    EXPECT_EQ((*first)->areaAlpha, "hokkaido");
    // A prefecture part leaves cityAlpha empty.
    EXPECT_EQ((*first)->cityAlpha, "");
    const auto second = db.ReadPrefecturePart(1);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->areaAlpha, "aomori");
    // Position 2 means ID 3, which is absent here, so the read succeeds with no part.
    const auto none = db.ReadPrefecturePart(2);
    ASSERT_TRUE(none) << none.Error();
    EXPECT_FALSE(*none);
}

TEST_F(TinyDatabase, CityPartMatchesTheTrimmedNameExactly)
{
    BuildSample();
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(appDir_));

    struct Case {
        int prefecture;
        const char* name;
        const char* cityAlpha; // nullptr: no row
    };
    // clang-format off
    const Case cases[] = {
        {1, "札幌市", "sapporo"},
        {1, " \t札幌市  ", "sapporo"},
        {1, "オハラ'ズ町", "oharazu"},      // the quote is part of the name
        {1, "オハラ''ズ町", nullptr},       // and is not unescaped
        {1, "x' OR '1'='1", nullptr},       // cannot change the statement
        {1, "札幌市' --", nullptr},
        {2, "札幌市", nullptr},              // a city of another prefecture
        {1, "函館市", nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Surrounding spaces and tabs are trimmed; apart from that the name must match exactly.
        const auto part = db.ReadCityPart(c.prefecture, Sjis(c.name));
        ASSERT_TRUE(part) << part.Error();
        if (!c.cityAlpha) {
            EXPECT_FALSE(*part);
            continue;
        }
        ASSERT_TRUE(*part);
        // A city part also carries its prefecture's areaCtgr and areaAlpha.
        EXPECT_EQ((*part)->areaCtgr, "hokkaido");
        EXPECT_EQ((*part)->areaAlpha, "hokkaido");
        EXPECT_EQ((*part)->cityAlpha, c.cityAlpha);
    }
}

TEST_F(TinyDatabase, FailingStatementGivesNoRowsAndItsReason)
{
    // Only T01_AREA exists, so the job and city reads fail and their errors name the missing
    // table.
    Build("CREATE TABLE T01_AREA (ID INTEGER PRIMARY KEY, AreaName TEXT, AreaCtgr TEXT, AreaAlpha TEXT);"
          "INSERT INTO T01_AREA VALUES (1, '北海道', 'hokkaido', 'hokkaido');");
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(appDir_));

    const auto jobs = db.ReadJobCategories();
    EXPECT_FALSE(jobs);
    EXPECT_NE(jobs.Error().find("T03_JOB"), std::string::npos) << jobs.Error();
    const auto city = db.ReadCityPart(1, Sjis("札幌市"));
    EXPECT_FALSE(city);
    EXPECT_NE(city.Error().find("T02_CITY"), std::string::npos) << city.Error();

    // The connection stays usable.
    const auto names = db.ReadPrefectureNames();
    ASSERT_TRUE(names) << names.Error();
    EXPECT_EQ(names->size(), 1u);
}

TEST_F(TinyDatabase, DamagedFileIsFoundButGivesNoRows)
{
    // 4096 bytes of 'x' are not an SQLite file. Opening only finds the file, and the failure shows
    // on the first read.
    std::ofstream(DbFile(), std::ios::binary) << std::string(4096, 'x');
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(appDir_));
    const auto names = db.ReadPrefectureNames();
    EXPECT_FALSE(names);
    EXPECT_FALSE(names.Error().empty());
    // The part read fails as well, instead of giving an empty result.
    EXPECT_FALSE(db.ReadPrefecturePart(0));
}

TEST_F(TinyDatabase, ReadsWhileAnotherProgramHoldsTheFileLocked)
{
    BuildSample();
    // The writer connection takes an exclusive lock with a pending write and keeps it, because the
    // transaction is never ended.
    ASSERT_EQ(sqlite3_exec(writer_, "BEGIN EXCLUSIVE; UPDATE T01_AREA SET AreaAlpha = AreaAlpha;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    ReferenceDatabase db;
    // Opening and reading must still succeed while that lock is held.
    ASSERT_TRUE(db.OpenReferenceDatabase(appDir_));
    const auto names = db.ReadPrefectureNames();
    ASSERT_TRUE(names) << names.Error();
    EXPECT_EQ(names->size(), 2u);
}

} // namespace
} // namespace tovaro
