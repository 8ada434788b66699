/*
 * Loads the site catalog from a SQLite reference database opened read-only: prefectures first,
 * then cities attached to their prefecture by area ID, then job codes grouped into top-level
 * categories and their sub-categories. The three queries run in that order over one connection,
 * and the first that cannot be prepared stops the load with the database's message.
 */
#include "tools/sample-site/site_catalog.h"

#include <sqlite3.h>

#include <map>
#include <utility>

#include "tools/sample-site/text_rules.h"

namespace tovaro::sample_site {

namespace {

// A NULL column reads as an empty string rather than a null pointer.
std::string ColumnText(sqlite3_stmt* st, int col)
{
    const auto* p = sqlite3_column_text(st, col);
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
}

// Runs `sql` and hands every row to `onRow`; fails with the database's message when the query
// cannot be prepared.
template <class OnRow>
Status EachRow(sqlite3* db, const char* sql, OnRow&& onRow)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return Fail(sqlite3_errmsg(db));
    while (sqlite3_step(st) == SQLITE_ROW)
        onRow(st);
    sqlite3_finalize(st);
    return {};
}

Status ReadCatalog(sqlite3* db, SiteCatalog& catalog)
{
    // Maps each area ID to its index in prefectures, so that city rows, which name their area by
    // AreaCode, can find their prefecture.
    std::map<long long, std::size_t> byId;
    Status read = EachRow(db, "SELECT ID, AreaCtgr, AreaAlpha FROM T01_AREA ORDER BY ID", [&](sqlite3_stmt* st) {
        byId[sqlite3_column_int64(st, 0)] = catalog.prefectures.size();
        catalog.prefectures.push_back({ColumnText(st, 1), ColumnText(st, 2), {}, {}});
    });
    if (!read)
        return read;
    read = EachRow(db, "SELECT AreaCode, CityAlpha FROM T02_CITY ORDER BY ID", [&](sqlite3_stmt* st) {
        const auto it = byId.find(sqlite3_column_int64(st, 0));
        if (it == byId.end())
            return;
        auto& prefecture = catalog.prefectures[it->second];
        // The set drops a city alpha seen twice in one prefecture, so cityOrder holds each alpha
        // once, at its first ID.
        if (prefecture.cityAlphas.insert(ColumnText(st, 1)).second)
            prefecture.cityOrder.push_back(ColumnText(st, 1));
    });
    if (!read)
        return read;
    return EachRow(db, "SELECT JobCode, JobAlpha FROM T03_JOB ORDER BY ID", [&](sqlite3_stmt* st) {
        const std::string alpha = TrimText(ColumnText(st, 1));
        catalog.jobAlphas.insert(alpha);
        // A trimmed code of two characters opens a category, and any other code joins the latest
        // one. For example, codes 01, 0101 and 0102 give one category with two sub-categories.
        if (TrimText(ColumnText(st, 0)).size() == 2)
            catalog.categories.push_back({alpha, {}});
        else if (!catalog.categories.empty())
            catalog.categories.back().subAlphas.push_back(alpha);
    });
}

} // namespace

Result<SiteCatalog> LoadSiteCatalog(const std::filesystem::path& dbPath)
{
    if (!std::filesystem::exists(dbPath))
        return Fail("no database at " + dbPath.string());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // The handle may be set even when opening fails, so its message is copied before the
        // handle is closed.
        std::string error = db ? sqlite3_errmsg(db) : "cannot open the database";
        sqlite3_close(db);
        return Fail(std::move(error));
    }
    SiteCatalog catalog;
    const Status read = ReadCatalog(db, catalog);
    // The connection is closed before the status is checked, so a failed read does not leave it
    // open.
    sqlite3_close(db);
    if (!read)
        return Fail(read.Error());
    return catalog;
}

} // namespace tovaro::sample_site
