#include "refdata/reference_database.h"

#include "common/sjis_text.h"

#include <sqlite3.h>

#include <cstdio>
#include <span>
#include <system_error>

namespace tovaro {
namespace {

// "%2.2d": at least two digits with a leading zero ("01", "13", "47").
std::string KeyText(int prefecturePosition)
{
    char key[16];
    std::snprintf(key, sizeof key, "%2.2d", prefecturePosition);
    return key;
}

// A "file:" address for the path that opens it read-only without taking any lock, so the file
// can be read while another program has it open (even in the middle of a write transaction).
std::string ImmutableUri(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::string text = (ec ? path : absolute).generic_string();
    std::string uri = text.starts_with('/') ? "file:" : "file:/";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

// A column's text in Shift-JIS; NULL gives the empty text.
std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? Utf8ToSjis(reinterpret_cast<const char*>(text)) : std::string();
}

// Runs `sql` with the UTF-8 texts of `parameters` bound in order and hands each row to `onRow`
// until it returns false. Returns false, with the engine's reason in `error`, when the statement
// cannot be prepared or stepped.
template <class OnRow>
bool RunStatement(sqlite3* db, const std::string& sql, std::span<const std::string> parameters, std::string& error,
                  OnRow onRow)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    for (std::size_t i = 0; rc == SQLITE_OK && i < parameters.size(); ++i)
        rc = sqlite3_bind_text(statement, static_cast<int>(i) + 1, parameters[i].data(),
                               static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW && onRow(statement)) {
        }
        if (rc == SQLITE_ROW)
            rc = SQLITE_DONE;
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return ok;
}

} // namespace

ReferenceDatabase::~ReferenceDatabase()
{
    sqlite3_close_v2(db_);
}

bool ReferenceDatabase::OpenReferenceDatabase(const std::filesystem::path& appDir)
{
    sqlite3_close_v2(db_);
    db_ = nullptr;
    lastError_.clear();
    path_ = appDir / "db" / "tvo_data.db";
    std::error_code ec;
    found_ = std::filesystem::is_regular_file(path_, ec);
    return found_;
}

bool ReferenceDatabase::EnsureOpen()
{
    lastError_.clear();
    if (db_)
        return true;
    if (!found_) {
        lastError_ = "reference database not found";
        return false;
    }
    const int rc = sqlite3_open_v2(ImmutableUri(path_).c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        lastError_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

std::vector<JobCategoryRow> ReferenceDatabase::ReadJobCategories()
{
    std::vector<JobCategoryRow> rows;
    const auto onRow = [&](sqlite3_stmt* st) {
        rows.push_back({ColumnText(st, 0), ColumnText(st, 1), ColumnText(st, 2)});
        return true;
    };
    if (!EnsureOpen() ||
        !RunStatement(db_, "SELECT JobCode, JobName, JobAlpha FROM T03_JOB ORDER BY T03_JOB.ID", {}, lastError_, onRow))
        return {};
    return rows;
}

std::vector<std::string> ReferenceDatabase::ReadPrefectureNames()
{
    std::vector<std::string> names;
    const auto onRow = [&](sqlite3_stmt* st) {
        names.push_back(ColumnText(st, 0));
        return true;
    };
    if (!EnsureOpen() ||
        !RunStatement(db_, "SELECT AreaName AS AREANAME FROM T01_AREA ORDER BY ID", {}, lastError_, onRow))
        return {};
    return names;
}

std::vector<std::string> ReferenceDatabase::ReadCityNames(int prefecturePosition)
{
    std::vector<std::string> names;
    const auto onRow = [&](sqlite3_stmt* st) {
        names.push_back(ColumnText(st, 0));
        return true;
    };
    const std::string sql =
        "SELECT CityName AS AREANAME FROM T02_CITY WHERE AreaCode = " + KeyText(prefecturePosition) + " ORDER BY ID";
    if (!EnsureOpen() || !RunStatement(db_, sql, {}, lastError_, onRow))
        return {};
    return names;
}

std::optional<AreaPartRow> ReferenceDatabase::ReadPrefecturePart(int checkListPosition)
{
    std::optional<AreaPartRow> part;
    const auto onRow = [&](sqlite3_stmt* st) {
        part = AreaPartRow{ColumnText(st, 0), ColumnText(st, 1), {}};
        return false;
    };
    const std::string sql =
        "SELECT AreaCtgr, AreaAlpha FROM T01_AREA WHERE ID = " + std::to_string(checkListPosition + 1);
    if (!EnsureOpen() || !RunStatement(db_, sql, {}, lastError_, onRow))
        return std::nullopt;
    return part;
}

std::optional<AreaPartRow> ReferenceDatabase::ReadCityPart(int prefecturePosition, const std::string& cityName)
{
    std::optional<AreaPartRow> part;
    const auto onRow = [&](sqlite3_stmt* st) {
        part = AreaPartRow{ColumnText(st, 0), ColumnText(st, 1), ColumnText(st, 2)};
        return false;
    };
    // The name is bound as a parameter, never pasted into the text, so a quote in it is just a character.
    const std::string sql =
        "SELECT T01_AREA.AreaCtgr, T01_AREA.AreaAlpha, T02_CITY.CityAlpha FROM T01_AREA INNER JOIN T02_CITY ON "
        "T01_AREA.ID = T02_CITY.AreaCode WHERE T02_CITY.AreaCode = " +
        KeyText(prefecturePosition) + " AND T02_CITY.CityName = ?";
    const std::string name = SjisToUtf8(Trim(cityName));
    if (!EnsureOpen() || !RunStatement(db_, sql, std::span(&name, 1), lastError_, onRow))
        return std::nullopt;
    return part;
}

} // namespace tovaro
