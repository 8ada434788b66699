/*
 * Builds the report's HTML page as one growing string. It starts with a fixed head holding the
 * styles, and RunReportHtml then appends each section in a set order: summary, warnings, hint,
 * charts, searches with their place and category totals, column fill rates, failed and removed
 * pages, and unconvertible characters. Every text from the run passes through HtmlText before it
 * enters the page, and small cell and row helpers wrap it in table markup. Long tables are folded
 * by OpenSection and CloseSection, which must be given the same row count so that the <details>
 * one opens is closed by the other.
 */
#include "report/report_html.h"

#include <algorithm>

#include "common/sjis_text.h"
#include "report/ending_texts.h"
#include "report/failure_words.h"
#include "report/report_charts.h"
#include "report/report_text.h"

namespace tovaro {

namespace {

// The page from its start up to the <h1>. The CSS classes defined here (n, addr, summary,
// warnings, fine, bar, empty, short, hint, muted, legend, charts) are the ones the helpers below
// put on their elements.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>取得レポート</title>
<style>
body { font-family: "Yu Gothic UI", "Meiryo", "Noto Sans CJK JP", "IPAGothic", sans-serif; margin: 24px;
       color: #222; max-width: 1200px; line-height: 1.5; }
h1 { font-size: 22px; margin: 0 0 12px; }
h2 { font-size: 17px; margin: 28px 0 8px; padding-bottom: 2px; border-bottom: 1px solid #bbb; }
table { border-collapse: collapse; font-size: 13px; }
th, td { border: 1px solid #ccc; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #f3f3f3; font-weight: normal; white-space: nowrap; }
td.n { text-align: right; white-space: nowrap; }
td.addr { word-break: break-all; font-size: 12px; color: #444; }
.summary th { width: 11em; }
.warnings { border: 2px solid #c62828; background: #fdecea; padding: 4px 16px 8px; margin: 16px 0; }
.warnings h2 { color: #b71c1c; border: none; margin-top: 8px; }
.fine { border: 1px solid #2e7d32; background: #edf7ed; padding: 8px 16px; margin: 16px 0; }
.bar { width: 320px; height: 12px; background: #e6e6e6; }
.bar > div { height: 12px; background: #3f7fbf; }
tr.empty td { color: #b71c1c; }
tr.short td.n:nth-child(9) { color: #b71c1c; font-weight: bold; }
.hint { border: 1px solid #3f7fbf; background: #eef4fb; padding: 8px 16px; margin: 16px 0; }
.muted { color: #777; }
summary h2 { display: inline; border: none; }
summary { margin: 28px 0 8px; cursor: pointer; }
dl.legend { font-size: 13px; display: grid; grid-template-columns: max-content auto; gap: 2px 12px; }
dl.legend dt { font-weight: bold; }
dl.legend dd { margin: 0; }
.charts { display: flex; flex-wrap: wrap; gap: 8px 32px; }
.charts figure { margin: 0; }
.charts figcaption { font-size: 13px; margin-bottom: 4px; }
</style>
</head>
<body>
<h1>取得レポート</h1>
)";

// Tables longer than this are folded away under their heading (the reader opens them).
constexpr std::size_t kLongTable = 30;

std::string Cell(std::string_view text, std::string_view cls = {})
{
    // The class name goes in unescaped and each call here passes a fixed class; only the text is
    // escaped.
    return (cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">") + HtmlText(text) + "</td>";
}

std::string NumberCell(long long n)
{
    // Class "n" right-aligns the number and keeps it on one line.
    return Cell(std::to_string(n), "n");
}

// A page address as a link that opens the page; an address that is not http(s) stays plain text.
std::string AddressCell(std::string_view address)
{
    if (!address.starts_with("http://") && !address.starts_with("https://"))
        return Cell(address, "addr");
    // The address is escaped inside the href as well, because HtmlText turns a quote into &quot;
    // and so the attribute's own quotes stay the only ones.
    return "<td class=\"addr\"><a href=\"" + HtmlText(address) + "\">" + HtmlText(address) + "</a></td>";
}

void AddRow(std::string& html, std::string_view label, std::string_view value)
{
    html += "<tr><th>" + HtmlText(label) + "</th>" + Cell(value) + "</tr>\n";
}

// "2 回（2026年12月13日 21:05、2026年12月13日 21:40）".
std::string ResumedText(const RunResult& r)
{
    // The count comes from earlierParts and the times from ResumedAt; when no time is known, the
    // brackets are left out.
    const auto times = ResumedAt(r);
    std::string text = std::to_string(r.earlierParts.size()) + " 回";
    std::string when;
    for (const auto t : times)
        when += (when.empty() ? "" : "、") + JapaneseTimeText(t);
    return when.empty() ? text : text + "（" + when + "）";
}

void AddSummary(std::string& html, const RunReport& report)
{
    const RunResult& r = report.result;
    html += "<table class=\"summary\">\n";
    // The outcome's text comes first, then one row for each condition line, in the order given.
    AddRow(html, "結果", ClassifyRun(r).reportText);
    for (const ConditionLine& line : report.conditions)
        AddRow(html, line.label, line.value);
    AddRow(html, "開始", JapaneseTimeText(RunBegan(r)));
    AddRow(html, "終了", JapaneseTimeText(r.ended));
    // The 再開 row appears only for a resumed run, and the 取得履歴 row below only for a run with a
    // posting book.
    if (!r.earlierParts.empty())
        AddRow(html, "再開", ResumedText(r));
    AddRow(html, "所要時間", DurationText(RunDuration(r)));
    AddRow(html, "出力ファイル", report.output);
    AddRow(html, "書き込んだ行", std::to_string(r.rowsWritten) + " 件");
    AddRow(html, "ダウンロード",
           std::to_string(r.downloadsTried) + " 回（うち再試行 " + std::to_string(r.retries) + " 回）");
    AddRow(html, "取得できなかったページ", std::to_string(r.failedPages.size()) + " 件");
    AddRow(html, "サイトから削除された求人", std::to_string(r.removedPostings.size()) + " 件");
    AddRow(html, "除外した求人",
           "重複 " + std::to_string(r.skippedDuplicates) + " 件、取得済み " + std::to_string(r.skippedKnown) + " 件");
    if (r.bookCounts)
        AddRow(html, "取得履歴", BookCountsInJapanese(*r.bookCounts));
    html += "</table>\n";
}

void AddWarnings(std::string& html, const RunReport& report)
{
    std::vector<std::string> messages;
    for (const ReportWarning& w : report.warnings)
        messages.push_back(w.message);
    // The count of unconvertible characters is not among report.warnings, so it is added to the
    // box here; a zero count gives an empty text and no entry.
    if (const std::string odd = UnconvertibleText(report.result.tally.unconvertible); !odd.empty())
        messages.push_back(odd);
    // With no messages, a green "no warnings" box takes the place of the red one, so this part of
    // the page is always present.
    if (messages.empty()) {
        html += "<div class=\"fine\">警告はありません。</div>\n";
        return;
    }
    html += "<div class=\"warnings\">\n<h2>警告</h2>\n<ul>\n";
    for (const std::string& message : messages)
        html += "<li>" + HtmlText(message) + "</li>\n";
    html += "</ul>\n</div>\n";
}

// Opens a table under its heading; a long one folded away in <details>, its heading the summary.
void OpenSection(std::string& html, std::string_view heading, std::size_t rows)
{
    // A table of 31 rows or more is folded, with its count shown in the heading: 45 failed pages
    // give "取得できなかったページ（45 件）" under a closed summary.
    if (rows > kLongTable)
        html += "<details>\n<summary><h2>" + HtmlText(heading) + "（" + std::to_string(rows) + " 件）</h2></summary>\n";
    else
        html += "<h2>" + HtmlText(heading) + "</h2>\n";
}

void CloseSection(std::string& html, std::size_t rows)
{
    if (rows > kLongTable)
        html += "</details>\n";
}

void AddGroups(std::string& html, const RunTally& tally, bool byPlace)
{
    // GroupSearches adds up the searches by place or by category, and the table shows its seven
    // fields in column order.
    const std::vector<SearchGroup> groups = GroupSearches(tally, byPlace);
    const std::string_view label = byPlace ? "エリア" : "職種";
    OpenSection(html, std::string(label) + "ごとの合計", groups.size());
    html +=
        "<table>\n<tr><th>" + HtmlText(label) +
        "</th><th>検索</th><th>サイトの件数</th><th>行</th><th>失敗したページ</th><th>除外</th><th>未取得</th></tr>\n";
    for (const SearchGroup& g : groups) {
        html += "<tr>" + Cell(g.name) + NumberCell(g.searches) + NumberCell(g.total) + NumberCell(g.rows) +
                NumberCell(g.failed) + NumberCell(g.skipped) + NumberCell(g.shortfall) + "</tr>\n";
    }
    html += "</table>\n";
    CloseSection(html, groups.size());
}

// What each column of the tables of searches counts, in plain words.
constexpr std::string_view kLegend = R"(<dl class="legend">
<dt>サイトの件数</dt><dd>その条件で検索したときにサイトが表示した求人の件数</dd>
<dt>リンク</dt><dd>検索結果のページに載っていた求人へのリンクの数（サイトは1ページに載せる件数が決まっています）</dd>
<dt>取得した求人</dt><dd>詳しいページを開いて読み取った求人の数</dd>
<dt>行</dt><dd>CSVファイルに書き込んだ行の数（1行が1件の求人です）</dd>
<dt>失敗したページ</dt><dd>再試行しても開けなかったページの数。同じ条件で続きから再開すると取り直します</dd>
<dt>除外</dt><dd>「同じ求人は1回だけ取得」や取得済みファイルの指定によって書き込まなかった求人の数</dd>
<dt>未取得</dt><dd>サイトの件数のうち、取得できなかった求人の数</dd>
<dt>絞り込み検索</dt><dd>件数が多い検索を市区町村や職種などで分けて行った検索の数</dd>
</dl>
)";

void AddSearches(std::string& html, const RunTally& tally)
{
    // Without searches, the two group tables, the per-search table and the legend are all left
    // out.
    if (tally.searches.empty()) {
        html += "<h2>検索ごとの結果</h2>\n<p class=\"muted\">この実行で行った検索はありません。</p>\n";
        return;
    }
    AddGroups(html, tally, true);
    AddGroups(html, tally, false);
    OpenSection(html, "検索ごとの結果", tally.searches.size());
    html += "<table>\n<tr><th>条件</th><th>サイトの件数</th><th>リンク</th><th>取得した求人</th><th>行</th>"
            "<th>失敗したページ</th><th>除外</th><th>未取得</th><th>絞り込み検索</th><th>アドレス</th></tr>\n";
    for (const SearchTally& s : tally.searches) {
        // A search with postings left unreached gets class "short". The condition is kept in
        // Shift-JIS and is converted here for the page.
        html += std::string(Shortfall(s) > 0 ? "<tr class=\"short\">" : "<tr>") + Cell(SjisToUtf8(s.condition)) +
                NumberCell(s.total) + NumberCell(s.links) + NumberCell(s.visited) + NumberCell(s.rows) +
                NumberCell(s.failed) + NumberCell(s.skipped) + NumberCell(Shortfall(s)) + NumberCell(s.splits) +
                AddressCell(AddressText(s.address)) + "</tr>\n";
    }
    html += "</table>\n";
    CloseSection(html, tally.searches.size());
    // The legend follows the table outside any <details>, so it stays visible even when the table
    // is folded.
    html += kLegend;
}

void AddColumns(std::string& html, const RunResult& r)
{
    html += "<h2>列ごとの入力状況</h2>\n";
    html += "<table>\n<tr><th>列</th><th>値のある行</th><th></th></tr>\n";
    // One row for each job column, in column order, even when no rows were written.
    for (std::size_t c = 0; c < kJobColumnCount; ++c) {
        const int filled = r.tally.columnsFilled[c];
        // The percentage is rounded to the nearest whole number: 2 of 3 rows gives 66.7 + 0.5,
        // which is cut to 67. With no rows written, every column shows 0%.
        const int percent = r.rowsWritten > 0 ? static_cast<int>(100.0 * filled / r.rowsWritten + 0.5) : 0;
        // A column with no value on any written row gets class "empty" and is shown in red; with
        // no rows at all, no column is marked.
        html += std::string(filled == 0 && r.rowsWritten > 0 ? "<tr class=\"empty\">" : "<tr>") +
                Cell(ColumnName(static_cast<Col>(c))) +
                Cell(std::to_string(filled) + " / " + std::to_string(r.rowsWritten) + "（" + std::to_string(percent) +
                         "%）",
                     "n") +
                "<td><div class=\"bar\"><div style=\"width:" + std::to_string(percent) + "%\"></div></div></td></tr>\n";
    }
    html += "</table>\n";
}

void AddPages(std::string& html, std::string_view heading, const std::vector<FailedPage>& pages)
{
    OpenSection(html, heading, pages.size());
    html += "<table>\n<tr><th>アドレス</th><th>理由</th></tr>\n";
    for (const FailedPage& page : pages)
        html += "<tr>" + AddressCell(AddressText(page.address)) + Cell(FailureText(page, true)) + "</tr>\n";
    html += "</table>\n";
    CloseSection(html, pages.size());
}

void AddFailedPages(std::string& html, const RunResult& r)
{
    // Failed pages always get a section, reading "none" when there are none; removed postings
    // appear only when there are some.
    if (r.failedPages.empty())
        html += "<h2>取得できなかったページ</h2>\n<p class=\"muted\">ありません。</p>\n";
    else
        AddPages(html, "取得できなかったページ", r.failedPages);
    if (!r.removedPostings.empty())
        AddPages(html, "サイトから削除された求人", r.removedPostings);
}

void AddUnconvertible(std::string& html, const RunTally& tally)
{
    html += "<h2>CSVファイルに保存できない文字</h2>\n";
    if (tally.unconvertible == 0) {
        html += "<p class=\"muted\">ありません。</p>\n";
        return;
    }
    html += "<p>" + HtmlText(UnconvertibleText(tally.unconvertible));
    // Only the stored examples are listed. When the count is larger, for example 120 characters
    // with 20 examples, the text adds that the first 20 are shown.
    if (tally.unconvertible > static_cast<int>(tally.unconvertibleExamples.size()))
        html += "最初の " + std::to_string(tally.unconvertibleExamples.size()) + " 個を示します。";
    html += "</p>\n<table>\n<tr><th>文字</th><th>文字コード</th><th>列</th><th>前後の文字列</th><th>求人のページ</th>"
            "</tr>\n";
    for (const UnconvertibleExample& e : tally.unconvertibleExamples) {
        html += "<tr>" + Cell(e.character) + Cell(CodePointText(e.code)) + Cell(ColumnName(e.column)) + Cell(e.text) +
                AddressCell(AddressText(e.address)) + "</tr>\n";
    }
    html += "</table>\n";
}

// Rows by place and by category; with a posting book, new and ended postings of its latest runs.
void AddCharts(std::string& html, const RunResult& r)
{
    // Without searches there are no rows to chart, so the whole section is left out; the JSON
    // report still writes its charts.
    if (r.tally.searches.empty())
        return;
    html += "<h2>グラフ</h2>\n<div class=\"charts\">\n";
    // Place comes first, then category, and each figure's caption is also the SVG's title for
    // screen readers.
    for (const bool byPlace : {true, false}) {
        const std::string title = byPlace ? "エリアごとの行数" : "職種ごとの行数";
        html += "<figure>\n<figcaption>" + HtmlText(title) + "</figcaption>\n" +
                BarChartSvg(RowsBy(r.tally, byPlace), title) + "</figure>\n";
    }
    // Only with a posting book: BookRunBars turns each run into a pair of bars, new postings
    // against ended ones.
    if (!r.bookRuns.empty()) {
        const std::string title = "取得履歴：実行ごとの新着と掲載終了";
        html += "<figure>\n<figcaption>" + HtmlText(title) + "</figcaption>\n" +
                PairChartSvg(BookRunBars(r.bookRuns), title, "新着", "掲載終了") + "</figure>\n";
    }
    html += "</div>\n";
}

} // namespace

std::string RunReportHtml(const RunReport& report)
{
    // Starts from the fixed head; each Add call appends its section, so the order of the calls is
    // the order on the page.
    std::string html(kHead);
    AddSummary(html, report);
    AddWarnings(html, report);
    // The hint sits above the charts whenever a plain search read only its first result page.
    if (report.firstPageOnly > 0)
        html += "<p class=\"hint\">" + HtmlText(FirstPageOnlyHint(report.firstPageOnly, kCompleteModeCaption)) +
                "</p>\n";
    AddCharts(html, report.result);
    AddSearches(html, report.result.tally);
    AddColumns(html, report.result);
    AddFailedPages(html, report.result);
    AddUnconvertible(html, report.result.tally);
    // Closes the body and html elements opened in kHead.
    html += "</body>\n</html>\n";
    return html;
}

} // namespace tovaro
