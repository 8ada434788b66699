// The run report: its warnings, its two forms, and the texts from the site made safe in them.

#include "report/run_report.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/sjis_text.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"
#include "report/report_file.h"
#include "report/report_html.h"
#include "report/report_json.h"
#include "report/report_text.h"

namespace tovaro {
namespace {

// A run of `pages` ordinary detail pages, `notUnderstood` of them giving nothing, on which every
// column the reader fills had a value except `empty`.
RunResult ReadPages(int pages, int notUnderstood, std::vector<Col> empty = {})
{
    // Each column of kJobDetailColumns not named in empty is counted as filled on every understood
    // page, so ReadPages(20, 3) gives 17 per column. Columns in empty keep the tally's starting
    // count.
    RunResult r;
    r.outcome = RunOutcome::RowsWritten;
    r.rowsWritten = pages;
    PageKindTally& kind = r.tally.ordinaryPages;
    kind.pages = pages;
    kind.notUnderstood = notUnderstood;
    for (const Col c : kJobDetailColumns) {
        if (std::find(empty.begin(), empty.end(), c) == empty.end())
            kind.filled[static_cast<std::size_t>(c)] = pages - notUnderstood;
    }
    return r;
}

// Reduces warnings to their kinds in order, so a case compares the whole sequence at once.
std::vector<WarningKind> Kinds(const std::vector<ReportWarning>& warnings)
{
    std::vector<WarningKind> kinds;
    for (const auto& w : warnings)
        kinds.push_back(w.kind);
    return kinds;
}

// Fewer than 20 pages are not judged: 19 of 19 not understood warns of nothing. 2 of 20 is exactly
// 10 % and still passes, while 3 of 20 (15 %) gives Layout. A column empty on all 20 pages gives
// Layout naming that column, but on 19 pages it is too few.
TEST(DecideWarnings, LayoutWhenTooManyPagesGaveNothingOrAColumnNeverCame)
{
    using enum WarningKind;
    struct Case {
        const char* name;
        RunResult result;
        std::vector<WarningKind> kinds;
        std::vector<Col> columns;
    };
    // 30 understood pages and one failed page, so the only warning is FailedPages; the copy with
    // siteStoppedAnswering adds SiteStopped after it.
    RunResult failed = ReadPages(30, 0);
    failed.failedPages = {{"https://example.test/x/", "HTTP 503"}};
    RunResult stopped = failed;
    stopped.siteStoppedAnswering = true;
    // No ordinary pages; 20 service pages, none understood, are judged on their own, and the
    // warning lists every column of kHwJobDetailColumns.
    RunResult service = ReadPages(0, 0);
    service.tally.servicePages.pages = 20;
    service.tally.servicePages.notUnderstood = 20;
    // clang-format off
    const Case cases[] = {
        {"all understood",                 ReadPages(40, 0),                   {},       {}},
        {"19 pages: too few to judge",     ReadPages(19, 19),                  {},       {}},
        {"2 of 20 (10 %): not more",       ReadPages(20, 2),                   {},       {}},
        {"3 of 20: more than 10 %",        ReadPages(20, 3),                   {Layout}, {}},
        {"a column empty on all 20",       ReadPages(20, 0, {Col::CompanyFax}), {Layout}, {Col::CompanyFax}},
        {"a column empty on 19: too few",  ReadPages(19, 0, {Col::CompanyFax}), {},      {}},
        {"service pages judged alone",     service,                            {Layout}, {std::begin(kHwJobDetailColumns), std::end(kHwJobDetailColumns)}},
        {"failed pages",                   failed,                             {FailedPages}, {}},
        {"the site stopped answering",     stopped,                            {FailedPages, SiteStopped}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto warnings = DecideWarnings(c.result);
        EXPECT_EQ(Kinds(warnings), c.kinds) << c.name;
        // Only a leading Layout warning is checked for columns. They are compared as a sorted
        // list, and each column's name must appear in its message.
        if (!warnings.empty() && warnings[0].kind == Layout) {
            auto expected = c.columns;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(warnings[0].columns, expected) << c.name;
            for (const Col col : expected)
                EXPECT_NE(warnings[0].message.find(ColumnName(col)), std::string::npos) << c.name;
        }
    }
}

// A report whose texts from the site hold markup, quotes, control bytes and broken UTF-8.
RunReport HostileReport()
{
    RunResult r;
    r.outcome = RunOutcome::RowsWritten;
    r.rowsWritten = 2;
    r.downloadsTried = 4;
    r.retries = 1;
    // Ended 3725 s after it began, that is 1 h 02 min 05 s; the JSON gives it as "seconds":3725.
    r.began = std::chrono::system_clock::from_time_t(1'800'000'000);
    r.ended = r.began + std::chrono::seconds(3725);
    r.failedPages = {
        {"https://example.test/\"><img src=x onerror=alert(1)>", "HTTP 503", 1, DownloadFailure::HttpStatus}};
    r.tally.searches = {
        {Utf8ToSjis("<script>alert(1)</script> : 飲食"), "https://example.test/a/", 5, 3, 2, 2, 1, 0, 3}};
    r.tally.columnsFilled[static_cast<std::size_t>(Col::CompanyName)] = 2;
    r.tally.unconvertible = 1;
    r.tally.unconvertibleExamples = {
        {"https://example.test/b/", Col::CompanyName, "<b>株式会社😀</b>\"\\\x01\xff", "😀", U'\U0001F600'}};
    return MakeRunReport({{"エリア", "東京都 & <i>"}}, "/tmp/求人.csv", r);
}

// A plain run whose searches read only a first page ends with the hint (window and report name the
// check box); a complete run warns only of what its narrower searches could not reach.
TEST(RunReport, FirstPageHintAndShortfallWarning)
{
    struct Case {
        const char* name;
        bool complete;
        int total, links, reached;
        int firstPageOnly;
        bool shortfallWarning;
    };
    const Case cases[] = {
        {"plain, page holds the total", false, 3, 3, 3, 0, false},
        {"plain, total beyond the page", false, 470, 30, 30, 1, false},
        {"complete, all reached", true, 470, 30, 470, 0, false},
        {"complete, some not reached", true, 470, 30, 455, 0, true},
    };
    for (const Case& c : cases) {
        RunResult r;
        r.rowsWritten = c.reached;
        SearchTally s;
        s.total = c.total;
        s.links = c.links;
        s.reached = c.reached;
        s.complete = c.complete;
        // Two identical searches, so the counts double: firstPageOnly is twice the per-search
        // value and the messages say "2 件".
        r.tally.searches = {s, s};
        const RunReport report = MakeRunReport({}, "out.csv", r);
        EXPECT_EQ(report.firstPageOnly, 2 * c.firstPageOnly) << c.name;
        // A shortfall warning, when there is one, is the last warning.
        const bool warned = !report.warnings.empty() && report.warnings.back().kind == WarningKind::Shortfall;
        EXPECT_EQ(warned, c.shortfallWarning) << c.name;
        const std::vector<std::string> lines = SummaryLines(report);
        if (c.firstPageOnly > 0) {
            // When the hint applies, it is the last summary line.
            EXPECT_EQ(lines.back(), "2 件の検索で、サイトの件数のうち最初のページ分だけを取得しました。"
                                    "「絞り込んで全件取得する」で残りも取得できます。")
                << c.name;
        }
        if (c.shortfallWarning) {
            // The 30 unreached postings are two searches times 470 − 455 = 15.
            EXPECT_EQ(
                report.warnings.back().message,
                "2 件の検索で、絞り込んでもサイトの件数のうち計 30 件を取得できませんでした（検索ごとの「未取得」）。");
        }
    }
}

// What a run did not reach is put down to its cause: the stop, or the site's limits; a site that
// stopped answering is told apart from one that answered with errors.
TEST(RunReport, WarningsNameTheirCause)
{
    RunResult stopped;
    stopped.outcome = RunOutcome::StoppedByUser;
    SearchTally s;
    s.total = 470;
    s.links = 30;
    s.reached = 200;
    s.complete = true;
    stopped.tally.searches = {s};
    // No pages were read, so the shortfall is the only warning. The 270 is 470 − 200, and it is
    // put down to the stop.
    const auto shortfall = DecideWarnings(stopped);
    ASSERT_EQ(shortfall.size(), 1u);
    EXPECT_EQ(
        shortfall[0].message,
        "1 件の検索で、サイトの件数のうち計 270 件は取得が中止されたため取得していません（検索ごとの「未取得」）。");
    EXPECT_EQ(shortfall[0].english, "270 posting(s) of the site's totals were not reached in 1 search(es) because the "
                                    "run was stopped (see each search's \"not reached\").");

    RunResult errors;
    errors.outcome = RunOutcome::SiteStoppedAnswering;
    errors.siteStoppedAnswering = true;
    errors.stoppingStatus = 500;
    // No failed pages, so only SiteStopped; with a stopping status it names HTTP 500 and three
    // errors in a row.
    const auto siteStopped = DecideWarnings(errors);
    ASSERT_EQ(siteStopped.size(), 1u);
    EXPECT_EQ(siteStopped[0].english, "The run ended early because the site answered with errors (HTTP 500) three "
                                      "times in a row; it can be resumed with the same conditions.");
    EXPECT_EQ(siteStopped[0].message,
              "サイトが3回続けてエラー（HTTP 500）を返したため、途中で終了しました。同じ条件で続きから再開できます。");
}

TEST(RunReportJson, KeysAndValuesAsScriptsReadThem)
{
    const RunReport report = HostileReport();
    const std::string json = RunReportJson(report);
    // Times depend on the local zone, so they are built with LocalTimeText rather than written
    // out; the rest of the JSON is compared byte for byte, down to the trailing newline.
    const std::string started = LocalTimeText(report.result.began);
    const std::string ended = LocalTimeText(report.result.ended);
    std::string columns;
    // One entry per column in enum order; only CompanyName has a count, 2.
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        columns += std::string(c == 0 ? "" : ",") + "{\"name\":\"" + ColumnName(static_cast<Col>(c)) +
                   "\",\"filled\":" + (static_cast<Col>(c) == Col::CompanyName ? "2" : "0") + "}";
    // Markup from the site stays as it is in JSON; only quotes, backslashes and control bytes are
    // escaped, and the 0xff byte becomes U+FFFD. The warning's text is spliced in and not checked
    // here.
    const std::string expected =
        R"({"version":1,"outcome":"finished-with-failures","conditions":[{"label":"エリア","value":"東京都 & <i>"}],)"
        R"("started":")" +
        started + R"(","ended":")" + ended +
        R"(","seconds":3725,"output":"/tmp/求人.csv",)"
        R"("rows":2,"downloads":4,"retries":1,)"
        R"("failedPages":[{"address":"https://example.test/\"><img src=x onerror=alert(1)>","reason":"HTTP 503","kind":"http-status"}],)"
        R"("removedPostings":[],)"
        R"("skipped":{"duplicates":0,"known":0},)"
        R"("searches":[{"condition":"<script>alert(1)</script> : 飲食","address":"https://example.test/a/",)"
        R"("total":5,"links":3,"visited":2,"rows":2,"failed":1,"skipped":0,"reached":3,"shortfall":2,"splits":0}],)"
        R"("columns":[)" +
        columns +
        R"(],)"
        R"("unconvertible":{"count":1,"examples":[{"address":"https://example.test/b/","column":"会社名（店舗名）",)"
        R"("text":"<b>株式会社😀</b>\"\\\u0001�","code":"U+1F600"}]},)"
        R"("warnings":[{"kind":"failed-pages","columns":[],"message":")" +
        report.warnings[0].message +
        R"("}],"firstPageOnly":1,)"
        R"("hint":"1 件の検索で、サイトの件数のうち最初のページ分だけを取得しました。「絞り込んで全件取得する」で残りも取得できます。",)"
        R"("charts":{"rowsByPlace":[{"name":"<script>alert(1)</script>","rows":2}],)"
        R"("rowsByCategory":[{"name":"飲食","rows":2}]}})"
        "\n";
    EXPECT_EQ(json, expected);
}

TEST(RunReportHtml, EveryTextFromTheSiteIsEscaped)
{
    const std::string html = RunReportHtml(HostileReport());
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_EQ(html.find("src=\""), std::string::npos); // nothing loaded from outside
    EXPECT_EQ(html.find("url("), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // Addresses are links, their quotes escaped inside the attribute.
    EXPECT_NE(html.find("<a href=\"https://example.test/&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">"),
              std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; : 飲食"), std::string::npos);
    EXPECT_NE(html.find("https://example.test/&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(html.find("東京都 &amp; &lt;i&gt;"), std::string::npos);
    EXPECT_NE(html.find("U+1F600"), std::string::npos);
    EXPECT_NE(html.find("class=\"warnings\""), std::string::npos);
    // ValidUtf8 leaves the HTML unchanged, so the page is valid UTF-8 even though the site text
    // held a 0xff byte.
    EXPECT_EQ(ValidUtf8(html), html);
}

// The parts of a resumed run: the report tells when it began, each resumption, and the time of all
// parts; an address that is not http(s) is no link.
TEST(RunReportHtml, ResumedRunTotalsAndPlainWords)
{
    const char* saved = std::getenv("TZ");
    // TZ is saved and set to Tokyo so the dates read the same on any machine; it is put back at
    // the end.
    const std::string savedTz = saved ? saved : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    RunResult r;
    r.outcome = RunOutcome::RowsWritten;
    r.rowsWritten = 5;
    const auto first = std::chrono::system_clock::from_time_t(1'797'123'600); // 2026-12-13 10:00 in Tokyo
    // Earlier parts ran 10:00–10:10 and 11:00–11:05, and this part runs 12:00–12:03.
    r.earlierParts = {{first, first + std::chrono::minutes(10)},
                      {first + std::chrono::hours(1), first + std::chrono::minutes(65)}};
    r.began = first + std::chrono::hours(2);
    r.ended = r.began + std::chrono::minutes(3);
    r.tally.unconvertible = 3;
    SearchTally a{Utf8ToSjis("北海道 : 販売"), "javascript:alert(1)", 4, 4, 4, 2, 0, 0, 4};
    SearchTally b{Utf8ToSjis("北海道 : 飲食・フード"), "https://example.test/b/", 3, 3, 3, 3, 0, 0, 3};
    r.tally.searches = {a, b};
    const RunReport report = MakeRunReport({}, "out.csv", r);
    const std::string html = RunReportHtml(report);
    // The start shown is the first part's start, not this part's.
    EXPECT_NE(html.find("<tr><th>開始</th><td>2026年12月13日 10:00</td></tr>"), std::string::npos);
    // Two resumptions: the start of the second earlier part and the start of this part.
    EXPECT_NE(html.find("<tr><th>再開</th><td>2 回（2026年12月13日 11:00、2026年12月13日 12:00）</td></tr>"),
              std::string::npos);
    // 10 + 5 + 3 = 18 minutes of running, not the 2 h 03 min from the first start to the end.
    EXPECT_NE(html.find("<tr><th>所要時間</th><td>18分00秒</td></tr>"), std::string::npos);
    // Search a's "javascript:" address is not made a link; b's https address is.
    EXPECT_EQ(html.find("href=\"javascript"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"https://example.test/b/\">"), std::string::npos);
    // The place's total above the searches: two searches, 5 rows.
    EXPECT_NE(html.find("<tr><td>北海道</td><td class=\"n\">2</td><td class=\"n\">7</td><td class=\"n\">5</td>"),
              std::string::npos);
    EXPECT_LT(html.find("エリアごとの合計"), html.find("検索ごとの結果"));
    EXPECT_NE(html.find("<dt>リンク</dt>"), std::string::npos);
    // Two searches keep the table open; the assignment of 31 below folds it into a details block
    // headed with the count.
    EXPECT_EQ(html.find("<details>"), std::string::npos) << "short tables stay open";
    // Characters the CSV cannot hold: among the warnings and in the end message, in plain words.
    const std::string odd = UnconvertibleText(3);
    EXPECT_NE(html.find("<li>" + odd + "</li>"), std::string::npos);
    EXPECT_EQ(html.find("Shift-JIS"), std::string::npos);
    EXPECT_EQ(SummaryLines(report)[1], "警告: " + odd);
    EXPECT_EQ(SummaryLines(report)[0], "書き込んだ行: 5 件　所要時間: 18分00秒");

    r.tally.searches.assign(31, b);
    EXPECT_NE(RunReportHtml(MakeRunReport({}, "out.csv", r)).find("<details>\n<summary><h2>検索ごとの結果（31 件）"),
              std::string::npos);
    if (saved)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// ValidUtf8 turns each byte of a broken sequence into U+FFFD: a cut three-byte start gives two,
// and an encoded surrogate gives three. JsonString escapes quote, backslash and control bytes but
// not < & ' >. HtmlText escapes those four and the quote, but leaves backslash and control bytes.
TEST(ReportText, MakesAnyBytesSafe)
{
    struct Case {
        std::string in, valid, json, html;
    };
    // clang-format off
    const Case cases[] = {
        {"abc",            "abc",                "\"abc\"",                "abc"},
        {"a\"b\\c",        "a\"b\\c",            "\"a\\\"b\\\\c\"",        "a&quot;b\\c"},
        {"<&'>",           "<&'>",               "\"<&'>\"",               "&lt;&amp;&#39;&gt;"},
        {"\n\t\x01",       "\n\t\x01",           "\"\\n\\t\\u0001\"",      "\n\t\x01"},
        {"\xff" "a",       "\xEF\xBF\xBD" "a",   "\"\xEF\xBF\xBD" "a\"",   "\xEF\xBF\xBD" "a"},
        {"\xe3\x81",       "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xed\xa0\x80",   "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"株😀",           "株😀",               "\"株😀\"",               "株😀"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(ValidUtf8(c.in), c.valid) << c.in;
        EXPECT_EQ(JsonString(c.in), c.json) << c.in;
        EXPECT_EQ(HtmlText(c.in), c.html) << c.in;
    }
}

TEST(ReportFile, NameDecidesTheFormat)
{
    // The extension decides the format, in any letter case; only .json and .html count, so .htm or
    // a bare "json" gives none.
    EXPECT_EQ(ReportFormatOf("a/b.json"), ReportFormat::Json);
    EXPECT_EQ(ReportFormatOf("b.HTML"), ReportFormat::Html);
    EXPECT_EQ(ReportFormatOf("b.htm"), std::nullopt);
    EXPECT_EQ(ReportFormatOf("json"), std::nullopt);
    // The report beside the output swaps an extension of any case for _report.html, or appends it
    // when there is none.
    EXPECT_EQ(ReportPathBeside("/d/求人.csv"), std::filesystem::path("/d/求人_report.html"));
    EXPECT_EQ(ReportPathBeside("/d/jobs.CSV"), std::filesystem::path("/d/jobs_report.html"));
    EXPECT_EQ(ReportPathBeside("/d/jobs"), std::filesystem::path("/d/jobs_report.html"));
}

TEST(ReportFile, WrittenWholeOrNotAtAll)
{
    const auto dir = std::filesystem::path(testing::TempDir()) / "tovaro-report-file-test";
    // Cleared first so files from an earlier test run don't show up in the listing below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const RunReport report = HostileReport();
    for (const char* name : {"r.json", "r.html"}) {
        ASSERT_TRUE(WriteRunReport(report, dir / name).Ok()) << name;
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Each written file holds exactly what the matching function returns.
        EXPECT_EQ(text.str(), std::string_view(name) == "r.json" ? RunReportJson(report) : RunReportHtml(report));
    }
    // An unknown extension and a missing directory both fail.
    EXPECT_FALSE(WriteRunReport(report, dir / "r.txt").Ok());
    EXPECT_FALSE(WriteRunReport(report, dir / "missing" / "r.json").Ok());
    std::vector<std::string> left;
    // The whole directory is listed, so any leftover file from the failed writes, under any name,
    // would fail the check.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"r.html", "r.json"})); // no partial file left behind
    std::filesystem::remove_all(dir);
}

TEST(LocalTimeText, LocalTimeWithItsOffset)
{
    const char* saved = std::getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    const auto t = std::chrono::system_clock::from_time_t(1'797'123'600); // 2026-12-13T01:00:00Z
    // St Johns checks a half-hour negative offset that moves the date back a day.
    for (const auto& [tz, expected] :
         {std::pair{"Asia/Tokyo", "2026-12-13T10:00:00+09:00"}, std::pair{"UTC", "2026-12-13T01:00:00+00:00"},
          std::pair{"America/St_Johns", "2026-12-12T21:30:00-03:30"}}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        EXPECT_EQ(LocalTimeText(t), expected) << tz;
    }
    // TZ is put back so later tests see the zone they started with.
    if (saved)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // Leading zero units are dropped; units after the first are padded to two digits: 3725 s is 1
    // h 02 min 05 s, while 12 s stands alone unpadded.
    EXPECT_EQ(DurationText(std::chrono::seconds(3725)), "1時間02分05秒");
    EXPECT_EQ(DurationText(std::chrono::seconds(245)), "4分05秒");
    EXPECT_EQ(DurationText(std::chrono::seconds(12)), "12秒");
}

} // namespace
} // namespace tovaro
