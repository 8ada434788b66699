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
    // UTF-8 on every system (a plain narrow string would be in the ANSI code page on Windows).
    const std::u8string utf8 = (ec ? path : absolute).generic_u8string();
    const std::string text(utf8.begin(), utf8.end());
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

// A column's text; NULL gives the empty text.
SjisText ColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? Utf8ToSjis(reinterpret_cast<const char*>(text)) : SjisText();
}

// A code column (an address segment, ASCII in the database) as the bytes an address carries,
// converted as the names are.
std::string ColumnCode(sqlite3_stmt* statement, int column)
{
    return ColumnText(statement, column).Bytes();
}

// Runs `sql` with the UTF-8 texts of `parameters` bound in order and hands each row to `onRow`
// until it returns false. Fails with the engine's reason when the statement cannot be prepared or
// stepped.
template <class OnRow>
Status RunStatement(sqlite3* db, const std::string& sql, std::span<const std::string> parameters, OnRow onRow)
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
    Status status;
    if (rc != SQLITE_DONE)
        status = Fail(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return status;
}

} // namespace

Status CheckReferenceDatabase(ReferenceDatabase& db, const std::filesystem::path& appDir)
{
    if (!db.OpenReferenceDatabase(appDir))
        return Fail(Wording{"file not found", "ファイルがありません"});
    if (const auto names = db.ReadPrefectureNames(); !names)
        return Fail(names.Error());
    else if (names->empty())
        return Fail(Wording{"no prefectures in T01_AREA", "T01_AREA に都道府県がありません"});
    if (const auto cities = db.ReadCityNames(1); !cities)
        return Fail(cities.Error());
    if (const auto categories = db.ReadJobCategories(); !categories)
        return Fail(categories.Error());
    else if (categories->empty())
        return Fail(Wording{"no categories in T03_JOB", "T03_JOB に職種がありません"});
    return {};
}

ReferenceDatabase::~ReferenceDatabase()
{
    sqlite3_close_v2(db_);
}

bool ReferenceDatabase::OpenReferenceDatabase(const std::filesystem::path& appDir)
{
    sqlite3_close_v2(db_);
    db_ = nullptr;
    path_ = appDir / "db" / "tvo_data.db";
    std::error_code ec;
    found_ = std::filesystem::is_regular_file(path_, ec);
    return found_;
}

Status ReferenceDatabase::EnsureOpen()
{
    if (db_)
        return {};
    if (!found_)
        return Fail("reference database not found");
    const int rc = sqlite3_open_v2(ImmutableUri(path_).c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        Failure failure = Fail(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return failure;
    }
    return {};
}

template <class T, class OnRow>
Result<T> ReferenceDatabase::Read(const std::string& sql, std::span<const std::string> parameters, T rows, OnRow onRow)
{
    if (Status open = EnsureOpen(); !open)
        return Fail(open.Error());
    if (Status run = RunStatement(db_, sql, parameters, [&](sqlite3_stmt* st) { return onRow(st, rows); }); !run)
        return Fail(run.Error());
    return rows;
}

Result<std::vector<JobCategoryRow>> ReferenceDatabase::ReadJobCategories()
{
    return Read("SELECT JobCode, JobName, JobAlpha FROM T03_JOB ORDER BY T03_JOB.ID", {}, std::vector<JobCategoryRow>(),
                [](sqlite3_stmt* st, std::vector<JobCategoryRow>& rows) {
                    rows.push_back({ColumnCode(st, 0), ColumnText(st, 1), ColumnCode(st, 2)});
                    return true;
                });
}

namespace {

bool AddName(sqlite3_stmt* st, std::vector<SjisText>& names)
{
    names.push_back(ColumnText(st, 0));
    return true;
}

} // namespace

Result<std::vector<SjisText>> ReferenceDatabase::ReadPrefectureNames()
{
    return Read("SELECT AreaName AS AREANAME FROM T01_AREA ORDER BY ID", {}, std::vector<SjisText>(), AddName);
}

Result<std::vector<SjisText>> ReferenceDatabase::ReadCityNames(int prefecturePosition)
{
    const std::string sql = "SELECT CityName AS AREANAME FROM T02_CITY WHERE AreaCode = " +
                            KeyText(prefecturePosition) + " ORDER BY ID";
    return Read(sql, {}, std::vector<SjisText>(), AddName);
}

Result<std::optional<AreaPartRow>> ReferenceDatabase::ReadPrefecturePart(int checkListPosition)
{
    const std::string sql = "SELECT AreaCtgr, AreaAlpha FROM T01_AREA WHERE ID = " +
                            std::to_string(checkListPosition + 1);
    return Read(sql, {}, std::optional<AreaPartRow>(), [](sqlite3_stmt* st, std::optional<AreaPartRow>& part) {
        part = AreaPartRow{ColumnCode(st, 0), ColumnCode(st, 1), {}};
        return false;
    });
}

Result<std::optional<AreaPartRow>> ReferenceDatabase::ReadCityPart(int prefecturePosition, const SjisText& cityName)
{
    // The name is bound as a parameter, never pasted into the text, so a quote in it is just a character.
    const std::string sql =
        "SELECT T01_AREA.areaCtgr, T01_AREA.areaAlpha, T02_CITY.cityAlpha FROM T01_AREA INNER JOIN T02_CITY ON "
        "T01_AREA.ID = T02_CITY.AreaCode WHERE T02_CITY.AreaCode = " +
        KeyText(prefecturePosition) + " AND T02_CITY.CityName = ?";
    const std::string name = SjisToUtf8(Trim(cityName));
    return Read(sql, std::span(&name, 1), std::optional<AreaPartRow>(),
                [](sqlite3_stmt* st, std::optional<AreaPartRow>& part) {
                    part = AreaPartRow{ColumnCode(st, 0), ColumnCode(st, 1), ColumnCode(st, 2)};
                    return false;
                });
}

} // namespace tovaro
