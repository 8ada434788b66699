// The run report against the sample site's ground truth: its counts equal what the CSV and the site
// show; pages the readers no longer understand raise the layout warning naming the columns;
// characters without a Shift-JIS form are listed where they landed; failed pages are listed; texts
// from the site come out escaped in the HTML.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "common/sjis_text.h"
#include "common/utf8_text.h"
#include "e2e_support.h"
#include "report/report_text.h"

namespace tovaro::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;
namespace fs = std::filesystem;

Json ReadJson(const fs::path& file)
{
    return Json::parse(ReadFile(file));
}

std::vector<Json> ReadTruthJson(const fs::path& file)
{
    std::vector<Json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(Json::parse(line));
    }
    return lines;
}

// A run against a site started with `siteArgs`, with both reports; its status and stderr.
struct ReportRun {
    RunDir dir;
    SampleSite site;
    CliResult cli;
    ReportRun(const std::string& name, std::vector<std::string> siteArgs, std::vector<std::string> conditions)
        : dir(name), site(dir.truth, std::move(siteArgs))
    {
        conditions.insert(conditions.end(), {"--report", JsonPath(), "--report", HtmlPath()});
        cli = RunCli(dir.Args(site.BaseUrl(), conditions));
    }
    std::string JsonPath() const { return (dir.appDir / "r.json").string(); }
    std::string HtmlPath() const { return (dir.appDir / "r.html").string(); }
};

// Every prefecture, one category: a few hundred detail pages, enough to judge the readers.
const std::vector<std::string> kManyPages{"--all-places", "--category", "飲食・フード"};

TEST(RunReport, CountsEqualTheCsvAndTheSitesTruth)
{
    ReportRun run("report-counts", {},
                  {"--place", "北海道", "--place", "東京都", "--place", "大阪府", "--category", "飲食・フード",
                   "--category", "販売"});
    ASSERT_EQ(run.cli.status, 0) << run.cli.stderrText;
    const Json report = ReadJson(run.JsonPath());
    const Csv csv = ReadCsv(run.dir.out);
    ASSERT_TRUE(csv.complete);
    ASSERT_GE(csv.rows.size(), 2u);
    const std::size_t rows = csv.rows.size() - 1;

    EXPECT_EQ(report["version"], 1);
    EXPECT_EQ(report["outcome"], "rows");
    EXPECT_EQ(report["output"], run.dir.out.string());
    EXPECT_EQ(report["rows"], rows);
    EXPECT_EQ(report["failedPages"].size(), 0u);
    EXPECT_EQ(report["warnings"].size(), 0u) << report["warnings"].dump();

    // Per column: the rows with a value, counted in the CSV itself.
    ASSERT_EQ(report["columns"].size(), 29u);
    for (std::size_t c = 0; c < 29; ++c) {
        const auto filled = std::count_if(csv.rows.begin() + 1, csv.rows.end(),
                                          [&](const auto& row) { return c < row.size() && !row[c].empty(); });
        EXPECT_EQ(report["columns"][c]["name"], csv.rows[0][c]);
        EXPECT_EQ(report["columns"][c]["filled"], filled) << csv.rows[0][c];
    }

    // Per search: the total the site reported, the postings it sent the run to, one row each; and
    // every page the site served was one download.
    const std::vector<Json> truth = ReadTruthJson(run.dir.truth);
    std::vector<Json> searches;
    std::copy_if(truth.begin(), truth.end(), std::back_inserter(searches),
                 [](const Json& t) { return t["kind"] == "search"; });
    ASSERT_EQ(report["searches"].size(), searches.size());
    std::size_t rowsOfSearches = 0;
    for (std::size_t i = 0; i < searches.size(); ++i) {
        const Json& s = report["searches"][i];
        EXPECT_EQ(s["address"], run.site.BaseUrl() + searches[i]["path"].get<std::string>());
        EXPECT_EQ(s["total"], searches[i]["total"]);
        EXPECT_EQ(s["visited"], searches[i]["visits"].size());
        EXPECT_EQ(s["rows"], searches[i]["visits"].size());
        EXPECT_GE(s["links"], s["visited"]);
        EXPECT_EQ(s["failed"], 0);
        EXPECT_THAT(s["condition"].get<std::string>(), HasSubstr(" : "));
        rowsOfSearches += s["rows"].get<std::size_t>();
    }
    EXPECT_EQ(rowsOfSearches, rows);
    EXPECT_EQ(report["downloads"], truth.size());
    EXPECT_EQ(report["retries"], 0);

    const std::string html = ReadFile(run.HtmlPath());
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
    // The site's own emoji in some titles are the only thing the report may warn of.
    EXPECT_THAT(html, HasSubstr(report["unconvertible"]["count"] == 0 ? "警告はありません"
                                                                      : "CSVファイルに保存できない文字が"));
    EXPECT_THAT(run.cli.stderrText, HasSubstr("tovaro-cli: " + std::to_string(rows) + " row(s) in "));
    EXPECT_THAT(run.cli.stderrText, HasSubstr(" min left"));
}

TEST(RunReport, PagesTheReadersNoLongerUnderstandWarnNamingTheColumns)
{
    struct Case {
        const char* name;
        std::vector<std::string> siteArgs;
        std::vector<std::string> columns; // all of them, or (empty) at least the company's
    };
    const Case cases[] = {
        {"company renamed", {"--rename-field", "company"}, {"会社名（店舗名）"}},
        {"salary and fax renamed", {"--rename-field", "salary", "--rename-field", "fax"}, {"給与", "会社FAX番号"}},
        {"every page redesigned", {"--unmarked-rate", "1"}, {}},
        {"a quarter redesigned", {"--unmarked-rate", "0.25"}, {}},
    };
    for (const Case& c : cases) {
        ReportRun run(std::string("report-layout-") + std::to_string(&c - cases), c.siteArgs, kManyPages);
        EXPECT_EQ(run.cli.status, 0) << c.name << run.cli.stderrText;
        const Json report = ReadJson(run.JsonPath());
        ASSERT_EQ(report["warnings"].size(), 1u) << c.name << report["warnings"].dump();
        const Json& warning = report["warnings"][0];
        EXPECT_EQ(warning["kind"], "layout") << c.name;
        const auto columns = warning["columns"].get<std::vector<std::string>>();
        if (!c.columns.empty()) {
            EXPECT_EQ(columns, c.columns) << c.name;
        } else if (std::string_view(c.name) == "every page redesigned") {
            EXPECT_THAT(columns, ::testing::Contains("会社名（店舗名）")) << c.name;
        }
        for (const auto& column : columns)
            EXPECT_THAT(warning["message"].get<std::string>(), HasSubstr(column)) << c.name;
        // In the user's language on the command line (English here), in Japanese in the report.
        EXPECT_THAT(run.cli.stderrText, HasSubstr("tovaro-cli: warning: The site's pages may have changed")) << c.name;
        EXPECT_THAT(run.cli.stderrText, Not(HasSubstr("構成が変わった"))) << c.name;
        EXPECT_THAT(ReadFile(run.HtmlPath()), HasSubstr(HtmlText(warning["message"].get<std::string>()))) << c.name;
    }
}

// The characters of a UTF-8 text that have no Shift-JIS form.
std::set<std::string> Unconvertible(const std::string& utf8)
{
    std::set<std::string> chars;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = Utf8CharLength(lead);
        const std::string c = utf8.substr(i, n);
        if (Utf8ToSjis(c).Bytes() == "?" && c != "?")
            chars.insert(c);
        i += n;
    }
    return chars;
}

TEST(RunReport, ListsTheCharactersWithoutAFormWhereTheyLanded)
{
    ReportRun run("report-odd-chars", {"--odd-chars-rate", "0.3", "--markup-rate", "1"}, kManyPages);
    ASSERT_EQ(run.cli.status, 0) << run.cli.stderrText;
    const Json report = ReadJson(run.JsonPath());
    const Csv csv = ReadCsv(run.dir.out);

    // The truth's rows by the page's address, as UTF-8 where the fault put characters without a form
    // in (each counted once per column); elsewhere the site's own such characters (an emoji in
    // some titles) stand as "?" in the truth, one per value.
    std::map<std::string, std::vector<std::string>> utf8Rows;
    int expected = 0;
    for (const Json& t : ReadTruthJson(run.dir.truth)) {
        if (t["kind"] != "detail" && t["kind"] != "hw-detail")
            continue;
        const bool odd = t.contains("utf8");
        const auto row = t[odd ? "utf8" : "row"].get<std::vector<std::string>>();
        utf8Rows[run.site.BaseUrl() + t["path"].get<std::string>()] = row;
        for (const auto& value : row)
            expected += odd ? static_cast<int>(Unconvertible(value).size()) : value.find('?') != std::string::npos;
    }
    ASSERT_GT(expected, 20);
    EXPECT_EQ(report["unconvertible"]["count"], expected);

    const Json& examples = report["unconvertible"]["examples"];
    ASSERT_EQ(examples.size(), 20u);
    const std::string html = ReadFile(run.HtmlPath());
    bool markupShown = false;
    for (const Json& e : examples) {
        const std::string address = e["address"];
        ASSERT_TRUE(utf8Rows.count(address)) << address;
        const auto column = std::find(csv.rows[0].begin(), csv.rows[0].end(), e["column"].get<std::string>());
        ASSERT_NE(column, csv.rows[0].end()) << e.dump();
        const std::string& value = utf8Rows[address][static_cast<std::size_t>(column - csv.rows[0].begin())];
        const std::string text = e["text"];
        // The character stands in the truth's value (or its "?" does), with the text around it.
        const auto chars = Unconvertible(value);
        const bool found = value.find('?') != std::string::npos ||
                           std::any_of(chars.begin(), chars.end(),
                                       [&](const std::string& c) { return text.find(c) != std::string::npos; });
        EXPECT_TRUE(found) << e.dump() << " " << value;
        EXPECT_TRUE(e["code"].get<std::string>().starts_with("U+")) << e.dump();
        // The text comes from the value (markup included), and the HTML shows it escaped.
        markupShown = markupShown || text.find_first_of("<>\"") != std::string::npos;
        EXPECT_THAT(html, HasSubstr(HtmlText(text)));
    }
    EXPECT_TRUE(markupShown) << examples.dump();
    // The rows themselves: markup and quotes inside values come back as the site wrote them.
    ExpectRowsEqualTruth(csv, ServedDetailPages(ReadTruth(run.dir.truth)));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
}

TEST(RunReport, ListsTheFailedPages)
{
    ReportRun run("report-failed", {"--fail-rate", "0.05"}, kManyPages);
    ASSERT_TRUE(run.cli.status == 4 || run.cli.status == 9) << run.cli.stderrText;
    const Json report = ReadJson(run.JsonPath());
    std::set<std::string> failedInTruth;
    for (const Json& t : ReadTruthJson(run.dir.truth)) {
        if (t["fault"] != "none")
            failedInTruth.insert(run.site.BaseUrl() + t["path"].get<std::string>());
    }
    std::set<std::string> listed;
    for (const Json& page : report["failedPages"]) {
        listed.insert(page["address"].get<std::string>());
        EXPECT_EQ(page["reason"], "HTTP 500");
        EXPECT_THAT(run.cli.stderrText, HasSubstr(page["address"].get<std::string>()));
    }
    EXPECT_EQ(listed, failedInTruth);
    EXPECT_EQ(report["failedPages"].size(), failedInTruth.size()); // each page once
    int failedOfSearches = 0;
    for (const Json& s : report["searches"])
        failedOfSearches += s["failed"].get<int>();
    EXPECT_EQ(failedOfSearches, static_cast<int>(failedInTruth.size()));
    EXPECT_EQ(report["retries"], 2 * failedInTruth.size());
    ASSERT_GE(report["warnings"].size(), 1u);
    bool failedWarning = false;
    for (const Json& w : report["warnings"])
        failedWarning = failedWarning || w["kind"] == "failed-pages";
    EXPECT_TRUE(failedWarning) << report["warnings"].dump();
    EXPECT_EQ(report["outcome"], run.cli.status == 4 ? "finished-with-failures" : "site-unreachable");
}

// A report whose folder is missing is refused before the run: nothing is fetched or written.
TEST(RunReport, AReportThatCannotBeWrittenFailsTheRun)
{
    RunDir dir("report-unwritable");
    SampleSite site(dir.truth, {"--drawn-pages"});
    const CliResult cli = RunCli(dir.Args(site.BaseUrl(), {"--place", "北海道", "--category", "販売", "--report",
                                                           (dir.appDir / "missing" / "r.json").string()}));
    EXPECT_EQ(cli.status, 3) << cli.stderrText;
    EXPECT_THAT(cli.stderrText, HasSubstr("missing or not writable"));
    EXPECT_FALSE(fs::exists(dir.out));

    const CliResult bad = RunCli(
        dir.Args(site.BaseUrl(), {"--place", "北海道", "--category", "販売", "--report", "r.txt"}));
    EXPECT_EQ(bad.status, 64);
    EXPECT_THAT(bad.stderrText, HasSubstr(".json or .html"));
}

} // namespace
} // namespace tovaro::e2e
