// tovaro-dbgen: builds the reference database db/tvo_data.db from the tab-separated sources
// in this folder. The same sources always give the same bytes.
//
//   tovaro-dbgen PREFECTURES.tsv MUNICIPALITIES.tsv JOB_CATEGORIES.tsv OUT.db

#include "romanize.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tovaro::dbgen {
namespace {

struct Prefecture {
    int ID = 0;
    std::string AreaName;
    std::string AreaCtgr;
    std::string AreaAlpha;
};

struct City {
    int AreaCode = 0;
    std::string Code; // six-digit local-government code
    std::string CityName;
    std::string Reading;
    std::string CityAlpha;
};

struct JobCategory {
    std::string JobCode;
    std::string JobName;
    std::string JobAlpha;
};

struct SourceError {
    std::string message;
};

// One data line of a tab-separated file: its fields (empty ones kept) and its line number.
struct TsvRow {
    int line = 0;
    std::vector<std::string> fields;
};

std::string Where(const std::filesystem::path& file, int line)
{
    return file.string() + ":" + std::to_string(line) + ": ";
}

// Reads a tab-separated UTF-8 file, skipping its header line. Every row must have `columns` fields.
std::vector<TsvRow> ReadTsv(const std::filesystem::path& file, std::size_t columns)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw SourceError{file.string() + ": cannot be read"};
    std::vector<TsvRow> rows;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (line == 1 || text.empty())
            continue;
        TsvRow row{line, {}};
        std::istringstream fields(text);
        for (std::string field; std::getline(fields, field, '\t');)
            row.fields.push_back(field);
        if (text.back() == '\t')
            row.fields.emplace_back();
        if (row.fields.size() != columns)
            throw SourceError{Where(file, line) + "expected " + std::to_string(columns) + " fields"};
        rows.push_back(std::move(row));
    }
    return rows;
}

bool IsUrlSegment(std::string_view text)
{
    return !text.empty() && text.front() != '-' && text.back() != '-' &&
           text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

// prefectures.tsv: ID, AreaName, AreaCtgr, AreaAlpha; IDs 1 to 47 in order.
std::vector<Prefecture> ReadPrefectures(const std::filesystem::path& file)
{
    std::vector<Prefecture> prefectures;
    std::set<std::string> alphas;
    for (const TsvRow& row : ReadTsv(file, 4)) {
        Prefecture p{static_cast<int>(prefectures.size()) + 1, row.fields[1], row.fields[2], row.fields[3]};
        if (row.fields[0] != std::to_string(p.ID))
            throw SourceError{Where(file, row.line) + "expected ID " + std::to_string(p.ID)};
        if (p.AreaName.empty() || !IsUrlSegment(p.AreaCtgr) || !IsUrlSegment(p.AreaAlpha))
            throw SourceError{Where(file, row.line) + "empty name or segment not URL-safe"};
        if (!alphas.insert(p.AreaAlpha).second)
            throw SourceError{Where(file, row.line) + "AreaAlpha repeated"};
        prefectures.push_back(std::move(p));
    }
    if (prefectures.size() != 47)
        throw SourceError{file.string() + ": expected 47 prefectures"};
    return prefectures;
}

// The romanised kind of a municipality, from the last character of its name and the end of its
// reading ("町" reads "まち" or "ちょう", "村" "むら" or "そん"); the reading's kind suffix is
// removed. Nullopt when name and reading do not agree.
std::optional<std::string> TakeKindSuffix(const std::string& name, std::string& reading)
{
    static const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> kinds = {
        {"市", {"し", "shi"}},     {"区", {"く", "ku"}},     {"町", {"まち", "machi"}},
        {"町", {"ちょう", "cho"}}, {"村", {"むら", "mura"}}, {"村", {"そん", "son"}},
    };
    for (const auto& [kanji, suffix] : kinds) {
        if (name.ends_with(kanji) && reading.ends_with(suffix.first) && reading.size() > suffix.first.size()) {
            reading.resize(reading.size() - suffix.first.size());
            return suffix.second;
        }
    }
    return std::nullopt;
}

// A city's address segment is its romanised reading without the kind ("さっぽろし" -> "sapporo").
// Cities of one prefecture that share a segment all get their kind appended ("date-shi"); any
// that still share one get "-2", "-3", ... in code order after the first.
void AssignCityAlphas(std::vector<City>& cities, const std::vector<std::string>& kinds)
{
    std::map<std::pair<int, std::string>, int> bareCount;
    for (const City& c : cities)
        ++bareCount[{c.AreaCode, c.CityAlpha}];
    for (std::size_t i = 0; i < cities.size(); ++i)
        if (bareCount[{cities[i].AreaCode, cities[i].CityAlpha}] > 1)
            cities[i].CityAlpha += "-" + kinds[i];

    std::map<std::pair<int, std::string>, int> seen;
    for (City& c : cities) {
        const int n = ++seen[{c.AreaCode, c.CityAlpha}];
        if (n > 1)
            c.CityAlpha += "-" + std::to_string(n);
    }
}

bool IsNorthernTerritoriesVillage(const std::string& code)
{
    return code >= "016951" && code <= "017001";
}

// jp-municipalities.tsv: pref_no, pref_name, pref_reading, code, kind, name, reading, parent_code.
// Keeps every municipality in code order except the Northern Territories villages; the wards of
// designated cities are left out (the city itself stands for them).
std::vector<City> ReadCities(const std::filesystem::path& file, const std::vector<Prefecture>& prefectures)
{
    std::vector<City> cities;
    std::vector<std::string> kinds;
    std::set<std::pair<int, std::string>> names;
    for (const TsvRow& row : ReadTsv(file, 8)) {
        const auto& f = row.fields;
        const int areaCode = std::atoi(f[0].c_str());
        if (areaCode < 1 || areaCode > 47 || f[1] != prefectures[areaCode - 1].AreaName)
            throw SourceError{Where(file, row.line) + "prefecture does not match prefectures.tsv"};
        if (!cities.empty() && f[3] <= cities.back().Code)
            throw SourceError{Where(file, row.line) + "codes out of order"};
        if (f[4] != "municipality" || IsNorthernTerritoriesVillage(f[3]))
            continue;
        City city{areaCode, f[3], f[5], f[6], {}};
        std::string reading = city.Reading;
        const auto kind = TakeKindSuffix(city.CityName, reading);
        const auto alpha = kind ? RomanizeHiragana(reading) : std::nullopt;
        if (!alpha)
            throw SourceError{Where(file, row.line) + "reading is not hiragana ending in the kind of the name"};
        if (!names.insert({areaCode, city.CityName}).second)
            throw SourceError{Where(file, row.line) + "city name repeated within its prefecture"};
        city.CityAlpha = *alpha;
        cities.push_back(std::move(city));
        kinds.push_back(*kind);
    }
    AssignCityAlphas(cities, kinds);
    return cities;
}

// job_categories.tsv: JobCode, JobName, JobAlpha. A 2-digit code opens a top-level category; a
// 4-digit code that begins with it is one of its sub-categories.
std::vector<JobCategory> ReadJobCategories(const std::filesystem::path& file)
{
    std::vector<JobCategory> jobs;
    std::set<std::string> codes;
    std::set<std::string> alphas;
    std::string parent;
    for (const TsvRow& row : ReadTsv(file, 3)) {
        JobCategory job{row.fields[0], row.fields[1], row.fields[2]};
        const bool digits = job.JobCode.find_first_not_of("0123456789") == std::string::npos;
        if (job.JobCode.size() == 2 && digits)
            parent = job.JobCode;
        else if (job.JobCode.size() != 4 || !digits || parent.empty() || !job.JobCode.starts_with(parent))
            throw SourceError{Where(file, row.line) + "code is neither top-level nor under the row above"};
        if (job.JobName.empty() || !IsUrlSegment(job.JobAlpha))
            throw SourceError{Where(file, row.line) + "empty name or JobAlpha not URL-safe"};
        if (!codes.insert(job.JobCode).second || !alphas.insert(job.JobAlpha).second)
            throw SourceError{Where(file, row.line) + "JobCode or JobAlpha repeated"};
        jobs.push_back(std::move(job));
    }
    return jobs;
}

class Database {
public:
    explicit Database(const std::filesystem::path& file)
    {
        if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            Fail("open");
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const std::string& sql)
    {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(sql);
    }

    // Inserts one row; integers are given as int, texts as std::string.
    template <class... Values>
    void Insert(const std::string& sql, const Values&... values)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            Fail(sql);
        int index = 0;
        (Bind(st, ++index, values), ...);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            Fail(sql);
    }

private:
    static void Bind(sqlite3_stmt* st, int index, int value) { sqlite3_bind_int(st, index, value); }
    static void Bind(sqlite3_stmt* st, int index, const std::string& value)
    {
        sqlite3_bind_text(st, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    [[noreturn]] void Fail(const std::string& what)
    {
        throw SourceError{"SQLite: " + what + ": " + sqlite3_errmsg(db_)};
    }

    sqlite3* db_ = nullptr;
};

void WriteDatabase(const std::filesystem::path& file, const std::vector<Prefecture>& prefectures,
                   const std::vector<City>& cities, const std::vector<JobCategory>& jobs)
{
    Database db(file);
    db.Exec("PRAGMA page_size = 4096");
    db.Exec("PRAGMA journal_mode = OFF");
    db.Exec("BEGIN");
    db.Exec("CREATE TABLE T01_AREA (ID INTEGER PRIMARY KEY, AreaName TEXT NOT NULL, AreaCtgr TEXT NOT NULL, "
            "AreaAlpha TEXT NOT NULL)");
    db.Exec("CREATE TABLE T02_CITY (ID INTEGER PRIMARY KEY, AreaCode INTEGER NOT NULL REFERENCES T01_AREA(ID), "
            "CityName TEXT NOT NULL, CityAlpha TEXT NOT NULL)");
    db.Exec("CREATE INDEX T02_CITY_AreaCode ON T02_CITY (AreaCode, CityName)");
    db.Exec("CREATE TABLE T03_JOB (ID INTEGER PRIMARY KEY, JobCode TEXT NOT NULL, JobName TEXT NOT NULL, "
            "JobAlpha TEXT NOT NULL)");
    for (const Prefecture& p : prefectures)
        db.Insert("INSERT INTO T01_AREA VALUES (?, ?, ?, ?)", p.ID, p.AreaName, p.AreaCtgr, p.AreaAlpha);
    int id = 0;
    for (const City& c : cities)
        db.Insert("INSERT INTO T02_CITY VALUES (?, ?, ?, ?)", ++id, c.AreaCode, c.CityName, c.CityAlpha);
    id = 0;
    for (const JobCategory& j : jobs)
        db.Insert("INSERT INTO T03_JOB VALUES (?, ?, ?, ?)", ++id, j.JobCode, j.JobName, j.JobAlpha);
    db.Exec("COMMIT");
}

int Run(const std::filesystem::path& prefectureFile, const std::filesystem::path& municipalityFile,
        const std::filesystem::path& jobFile, const std::filesystem::path& out)
{
    const auto prefectures = ReadPrefectures(prefectureFile);
    const auto cities = ReadCities(municipalityFile, prefectures);
    const auto jobs = ReadJobCategories(jobFile);

    // Written beside the target and renamed over it, so that a reader never sees half a file.
    std::filesystem::path temp = out;
    temp += ".tmp";
    std::filesystem::remove(temp);
    WriteDatabase(temp, prefectures, cities, jobs);
    std::filesystem::rename(temp, out);
    std::cout << out.string() << ": " << prefectures.size() << " prefectures, " << cities.size() << " cities, "
              << jobs.size() << " job categories\n";
    return 0;
}

} // namespace
} // namespace tovaro::dbgen

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: tovaro-dbgen PREFECTURES.tsv MUNICIPALITIES.tsv JOB_CATEGORIES.tsv OUT.db\n";
        return 64;
    }
    try {
        return tovaro::dbgen::Run(argv[1], argv[2], argv[3], argv[4]);
    } catch (const tovaro::dbgen::SourceError& e) {
        std::cerr << "tovaro-dbgen: " << e.message << '\n';
    } catch (const std::exception& e) {
        std::cerr << "tovaro-dbgen: " << e.what() << '\n';
    }
    return 1;
}
