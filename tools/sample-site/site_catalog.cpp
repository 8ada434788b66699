#include "tools/sample-site/site_catalog.h"

#include <sqlite3.h>

#include <map>

#include "tools/sample-site/text_rules.h"

namespace tovaro::sample_site {

std::optional<SiteCatalog> LoadSiteCatalog(const std::filesystem::path& dbPath, std::string& error)
{
    if (!std::filesystem::exists(dbPath)) {
        error = "no database at " + dbPath.string();
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "cannot open the database";
        sqlite3_close(db);
        return std::nullopt;
    }
    auto text = [](sqlite3_stmt* st, int col) {
        const auto* p = sqlite3_column_text(st, col);
        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    };
    auto each = [&](const char* sql, auto&& onRow) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            return false;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            onRow(st);
        sqlite3_finalize(st);
        return true;
    };

    SiteCatalog catalog;
    std::map<long long, std::size_t> byId;
    const bool ok =
        each("SELECT ID, AreaCtgr, AreaAlpha FROM T01_AREA ORDER BY ID",
             [&](sqlite3_stmt* st) {
                 byId[sqlite3_column_int64(st, 0)] = catalog.prefectures.size();
                 catalog.prefectures.push_back({text(st, 1), text(st, 2), {}});
             }) &&
        each("SELECT AreaCode, CityAlpha FROM T02_CITY ORDER BY ID",
             [&](sqlite3_stmt* st) {
                 const auto it = byId.find(sqlite3_column_int64(st, 0));
                 if (it != byId.end())
                     catalog.prefectures[it->second].cityAlphas.insert(text(st, 1));
             }) &&
        each("SELECT JobAlpha FROM T03_JOB ORDER BY ID",
             [&](sqlite3_stmt* st) { catalog.jobAlphas.insert(TrimText(text(st, 0))); });
    sqlite3_close(db);
    if (!ok)
        return std::nullopt;
    return catalog;
}

} // namespace tovaro::sample_site
