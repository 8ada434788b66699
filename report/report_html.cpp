#include "report/report_html.h"

#include "common/sjis_text.h"
#include "report/report_text.h"

namespace tovaro {

namespace {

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
</style>
</head>
<body>
<h1>取得レポート</h1>
)";

std::string Cell(std::string_view text, std::string_view cls = {})
{
    return (cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">") + HtmlText(text) + "</td>";
}

std::string NumberCell(long long n)
{
    return Cell(std::to_string(n), "n");
}

void AddRow(std::string& html, std::string_view label, std::string_view value)
{
    html += "<tr><th>" + HtmlText(label) + "</th>" + Cell(value) + "</tr>\n";
}

void AddSummary(std::string& html, const RunReport& report)
{
    const RunResult& r = report.result;
    html += "<table class=\"summary\">\n";
    AddRow(html, "結果", ClassifyRun(r).reportText);
    for (const ConditionLine& line : report.conditions)
        AddRow(html, line.label, line.value);
    AddRow(html, "開始", LocalTimeText(r.began));
    AddRow(html, "終了", LocalTimeText(r.ended));
    AddRow(html, "所要時間", DurationText(r.ended - r.began));
    AddRow(html, "出力ファイル", report.output);
    AddRow(html, "書き込んだ行", std::to_string(r.rowsWritten) + " 件");
    AddRow(html, "ダウンロード",
           std::to_string(r.downloadsTried) + " 回（うち再試行 " + std::to_string(r.retries) + " 回）");
    AddRow(html, "取得できなかったページ", std::to_string(r.failedPages.size()) + " 件");
    AddRow(html, "サイトから削除された求人", std::to_string(r.removedPostings.size()) + " 件");
    AddRow(html, "除外した求人",
           "重複 " + std::to_string(r.skippedDuplicates) + " 件、取得済み " + std::to_string(r.skippedKnown) + " 件");
    html += "</table>\n";
}

void AddWarnings(std::string& html, const std::vector<ReportWarning>& warnings)
{
    if (warnings.empty()) {
        html += "<div class=\"fine\">警告はありません。</div>\n";
        return;
    }
    html += "<div class=\"warnings\">\n<h2>警告</h2>\n<ul>\n";
    for (const ReportWarning& w : warnings)
        html += "<li>" + HtmlText(w.message) + "</li>\n";
    html += "</ul>\n</div>\n";
}

void AddSearches(std::string& html, const RunTally& tally)
{
    html += "<h2>検索ごとの結果</h2>\n";
    if (tally.searches.empty()) {
        html += "<p class=\"muted\">この実行で行った検索はありません。</p>\n";
        return;
    }
    html += "<table>\n<tr><th>条件</th><th>サイトの件数</th><th>リンク</th><th>取得した求人</th><th>行</th>"
            "<th>失敗したページ</th><th>除外</th><th>未取得</th><th>絞り込み検索</th><th>アドレス</th></tr>\n";
    for (const SearchTally& s : tally.searches) {
        html += std::string(Shortfall(s) > 0 ? "<tr class=\"short\">" : "<tr>") + Cell(SjisToUtf8(s.condition)) +
                NumberCell(s.total) + NumberCell(s.links) + NumberCell(s.visited) + NumberCell(s.rows) +
                NumberCell(s.failed) + NumberCell(s.skipped) + NumberCell(Shortfall(s)) + NumberCell(s.splits) +
                Cell(SjisToUtf8(s.address), "addr") + "</tr>\n";
    }
    html += "</table>\n";
}

void AddColumns(std::string& html, const RunResult& r)
{
    html += "<h2>列ごとの入力状況</h2>\n";
    html += "<table>\n<tr><th>列</th><th>値のある行</th><th></th></tr>\n";
    for (std::size_t c = 0; c < kJobColumnCount; ++c) {
        const int filled = r.tally.columnsFilled[c];
        const int percent = r.rowsWritten > 0 ? static_cast<int>(100.0 * filled / r.rowsWritten + 0.5) : 0;
        html += std::string(filled == 0 && r.rowsWritten > 0 ? "<tr class=\"empty\">" : "<tr>") +
                Cell(ColumnName(static_cast<Col>(c))) +
                Cell(std::to_string(filled) + " / " + std::to_string(r.rowsWritten) + "（" + std::to_string(percent) +
                         "%）",
                     "n") +
                "<td><div class=\"bar\"><div style=\"width:" + std::to_string(percent) + "%\"></div></div></td></tr>\n";
    }
    html += "</table>\n";
}

void AddFailedPages(std::string& html, const RunResult& r)
{
    html += "<h2>取得できなかったページ</h2>\n";
    if (r.failedPages.empty()) {
        html += "<p class=\"muted\">ありません。</p>\n";
        return;
    }
    html += "<table>\n<tr><th>アドレス</th><th>理由</th></tr>\n";
    for (const FailedPage& page : r.failedPages)
        html += "<tr>" + Cell(SjisToUtf8(page.address), "addr") + Cell(page.reason) + "</tr>\n";
    html += "</table>\n";
    if (r.removedPostings.empty())
        return;
    html += "<h2>サイトから削除された求人</h2>\n<table>\n<tr><th>アドレス</th><th>理由</th></tr>\n";
    for (const FailedPage& page : r.removedPostings)
        html += "<tr>" + Cell(SjisToUtf8(page.address), "addr") + Cell(page.reason) + "</tr>\n";
    html += "</table>\n";
}

void AddUnconvertible(std::string& html, const RunTally& tally)
{
    html += "<h2>Shift-JISにない文字（CSVでは「?」）</h2>\n";
    if (tally.unconvertible == 0) {
        html += "<p class=\"muted\">ありません。</p>\n";
        return;
    }
    html += "<p>" + std::to_string(tally.unconvertible) + " 文字";
    if (tally.unconvertible > static_cast<int>(tally.unconvertibleExamples.size()))
        html += "（最初の " + std::to_string(tally.unconvertibleExamples.size()) + " 文字を示します）";
    html +=
        "</p>\n<table>\n<tr><th>文字</th><th>コード</th><th>列</th><th>前後の文字列</th><th>求人のページ</th></tr>\n";
    for (const UnconvertibleExample& e : tally.unconvertibleExamples) {
        html += "<tr>" + Cell(e.character) + Cell(CodePointText(e.code)) + Cell(ColumnName(e.column)) + Cell(e.text) +
                Cell(SjisToUtf8(e.address), "addr") + "</tr>\n";
    }
    html += "</table>\n";
}

} // namespace

std::string RunReportHtml(const RunReport& report)
{
    std::string html(kHead);
    AddSummary(html, report);
    AddWarnings(html, report.warnings);
    if (report.firstPageOnly > 0)
        html += "<p class=\"hint\">" + HtmlText(FirstPageOnlyHint(report.firstPageOnly, kCompleteModeCaption)) +
                "</p>\n";
    AddSearches(html, report.result.tally);
    AddColumns(html, report.result);
    AddFailedPages(html, report.result);
    AddUnconvertible(html, report.result.tally);
    html += "</body>\n</html>\n";
    return html;
}

} // namespace tovaro
