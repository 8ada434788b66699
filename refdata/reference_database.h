#pragma once
// The read-only reference database db/tvo_data.db (SQLite): prefectures, cities and job
// categories with the address segments the site uses.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/sjis_text.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tovaro {

struct JobCategoryRow {
    std::string jobCode; // 2 bytes: a top-level category; any other length: a sub-category
    SjisText jobName;
    std::string jobAlpha; // address segment
};

struct AreaPartRow {
    std::string areaCtgr;
    std::string areaAlpha;
    std::string cityAlpha; // empty for a prefecture
};

class ReferenceDatabase;

// Opens the reference database under `appDir` and reads what the program needs of it (the place
// and category lists). Fails with the reason (missing file, not a database, missing table) when it
// cannot be used.
Status CheckReferenceDatabase(ReferenceDatabase& db, const std::filesystem::path& appDir);

class ReferenceDatabase {
public:
    ReferenceDatabase() = default;
    ~ReferenceDatabase();
    ReferenceDatabase(const ReferenceDatabase&) = delete;
    ReferenceDatabase& operator=(const ReferenceDatabase&) = delete;

    // Looks for db/tvo_data.db under `appDir`. Sets DatabaseFound; the file is opened read-only
    // on the first statement. Returns DatabaseFound.
    bool OpenReferenceDatabase(const std::filesystem::path& appDir);
    bool DatabaseFound() const { return found_; }
    const std::filesystem::path& DatabasePath() const { return path_; }

    // The five reads. A statement that fails (file missing or damaged, missing table) gives the
    // engine's reason instead of rows. The file is opened without locks, so another program may
    // hold it open.
    Result<std::vector<JobCategoryRow>> ReadJobCategories();
    Result<std::vector<SjisText>> ReadPrefectureNames();
    Result<std::vector<SjisText>> ReadCityNames(int prefecturePosition); // 1..47
    // No row (nullopt) when the list position names no prefecture.
    Result<std::optional<AreaPartRow>> ReadPrefecturePart(int checkListPosition); // 0..46
    // `cityName` is trimmed and compared with CityName exactly; it is bound as a parameter, so
    // quotes in it need no escaping. No row (nullopt) when there is no such city.
    Result<std::optional<AreaPartRow>> ReadCityPart(int prefecturePosition, const SjisText& cityName);

private:
    Status EnsureOpen();
    // Runs one statement, handing each row to `onRow(statement, rows)` until it returns false.
    template <class T, class OnRow>
    Result<T> Read(const std::string& sql, std::span<const std::string> parameters, T rows, OnRow onRow);
    std::filesystem::path path_;
    bool found_ = false;
    sqlite3* db_ = nullptr;
};

} // namespace tovaro
