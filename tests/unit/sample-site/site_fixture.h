#pragma once
// A small reference database for the sample-site tests: two prefectures (one without cities) and a
// short category tree, written afresh for every test in a folder of its own.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "tools/sample-site/site_catalog.h"
#include "tools/sample-site/site_model.h"

namespace tovaro::sample_site {

inline const std::string kBase = "http://127.0.0.1:8080";

inline constexpr const char* kTablesSql =
    "CREATE TABLE T01_AREA (ID INTEGER PRIMARY KEY, AreaName TEXT, AreaCtgr TEXT, AreaAlpha TEXT);"
    "CREATE TABLE T02_CITY (ID INTEGER PRIMARY KEY, AreaCode INTEGER, CityName TEXT, CityAlpha TEXT);"
    "CREATE TABLE T03_JOB (ID INTEGER PRIMARY KEY, JobCode TEXT, JobName TEXT, JobAlpha TEXT);";

inline constexpr const char* kRowsSql =
    "INSERT INTO T01_AREA VALUES (1,'北海道','hokkaido','hokkaido'),(13,'東京都','kanto','tokyo');"
    "INSERT INTO T02_CITY VALUES (1,13,'新宿区','shinjuku'),(2,13,'港区','minato');"
    "INSERT INTO T03_JOB VALUES (1,'01','飲食','food'),(2,'0101','ホール','food-hall'),"
    "(3,'02','事務',' office ');";

class SampleSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("sample_site_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        dbPath_ = dir_ / "tvo_data.db";
        ASSERT_TRUE(WriteDatabase(dbPath_, std::string(kTablesSql) + kRowsSql));
        auto catalog = LoadSiteCatalog(dbPath_);
        ASSERT_TRUE(catalog) << catalog.Error();
        catalog_ = *catalog;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A fresh database at `path` made by `sql`; false when SQLite refuses either.
    static bool WriteDatabase(const std::filesystem::path& path, const std::string& sql)
    {
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        const bool ok = sqlite3_open(path.string().c_str(), &db) == SQLITE_OK &&
                        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }

    // Result pages drawn from (seed, path) unless `population`.
    SiteModel Model(std::uint64_t seed = 1, bool population = false) const
    {
        SiteOptions options;
        options.seed = seed;
        options.pageKb = 4;
        options.population = population;
        return SiteModel(catalog_, options);
    }

    std::filesystem::path dir_, dbPath_;
    SiteCatalog catalog_;
};

// The last line of a page body: the page data.
inline std::string LastLine(const std::string& body)
{
    const std::size_t end = body.find_last_not_of('\n');
    const std::size_t start = body.rfind('\n', end);
    return body.substr(start + 1, end - start);
}

} // namespace tovaro::sample_site
