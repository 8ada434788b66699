/*
 * Decides what the report says about a finished run and supplies the wording that both forms
 * share. MakeRunReport adds the warnings from DecideWarnings and the count of searches that read
 * only their first page; RunReportHtml and RunReportJson then read that report. Each warning
 * carries a Japanese and an English message. The layout warning comes from judging the ordinary
 * pages and the service pages separately, each against its own reader's columns. The remaining
 * helpers format times, durations, counts, column names and addresses the same way for the page,
 * the JSON and the summary lines.
 */
#include "report/run_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>

#include "common/platform.h"
#include "common/sjis_text.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"

namespace tovaro {

namespace {

// The columns of one kind of page that came out empty on every page, when enough were read; and
// whether too many of them gave nothing at all.
struct KindJudgement {
    // The reader's columns that had a value on no page, in the reader's order.
    std::vector<Col> emptyColumns;
    // Set when the pages that gave nothing exceed kNotUnderstoodShare of the pages read.
    bool tooManyNotUnderstood = false;
};

KindJudgement JudgeKind(const PageKindTally& kind, std::span<const Col> readerColumns)
{
    KindJudgement judgement;
    // Fewer pages than kLayoutPagesAtLeast are not judged at all, so reading only a few pages of a
    // kind raises no layout warning for that kind.
    if (kind.pages < kLayoutPagesAtLeast)
        return judgement;
    for (const Col c : readerColumns) {
        if (kind.filled[static_cast<std::size_t>(c)] == 0)
            judgement.emptyColumns.push_back(c);
    }
    judgement.tooManyNotUnderstood = kind.notUnderstood > kNotUnderstoodShare * kind.pages;
    return judgement;
}

std::string JoinColumnNames(const std::vector<Col>& columns, std::string_view separator)
{
    std::string names;
    for (const Col c : columns)
        names += (names.empty() ? "" : std::string(separator)) + ColumnName(c);
    return names;
}

std::optional<ReportWarning> LayoutWarning(const RunTally& tally)
{
    const KindJudgement ordinary = JudgeKind(tally.ordinaryPages, kJobDetailColumns);
    const KindJudgement service = JudgeKind(tally.servicePages, kHwJobDetailColumns);
    // The two kinds' columns are merged, sorted and de-duplicated, so a column empty on both
    // appears once and the list is in column order.
    std::vector<Col> columns = ordinary.emptyColumns;
    columns.insert(columns.end(), service.emptyColumns.begin(), service.emptyColumns.end());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // No warning when no column is empty and neither kind is over its share.
    if (columns.empty() && !ordinary.tooManyNotUnderstood && !service.tooManyNotUnderstood)
        return std::nullopt;
    // These totals add both kinds, including a kind read too few times to be judged.
    const int pages = tally.ordinaryPages.pages + tally.servicePages.pages;
    const int notUnderstood = tally.ordinaryPages.notUnderstood + tally.servicePages.notUnderstood;
    std::string message = "サイトのページの構成が変わった可能性があります。";
    std::string english = "The site's pages may have changed their layout.";
    // This sentence appears whenever any page gave nothing, even when the warning was raised by
    // empty columns alone.
    if (notUnderstood > 0) {
        message += "取得した詳細ページ " + std::to_string(pages) + " 件のうち " + std::to_string(notUnderstood) +
                   " 件から何も読み取れませんでした。";
        english += " Nothing could be read from " + std::to_string(notUnderstood) + " of the " + std::to_string(pages) +
                   " posting pages fetched.";
    }
    if (!columns.empty()) {
        message += "次の列がすべての行で空です: " + JoinColumnNames(columns, "、") + "。";
        english += " These columns are empty on every row: " + JoinColumnNames(columns, ", ") + ".";
    }
    return ReportWarning{WarningKind::Layout, std::move(columns), std::move(message), std::move(english)};
}

std::string TwoDigits(long long n)
{
    // Pads to two digits: 5 gives "05", while 10 and above are written as they are.
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// The run ended early as the site stopped answering: with the error status each of the failed pages
// in a row answered with, or with none.
ReportWarning SiteStoppedWarning(long status)
{
    // A status of 0 means no error status was recorded, so the message leaves out the HTTP code.
    if (status == 0)
        return {WarningKind::SiteStopped,
                {},
                "サイトが応答しなくなったため、途中で終了しました。同じ条件で続きから再開できます。",
                "The run ended early because the site stopped answering; it can be resumed with the same conditions."};
    const std::string code = std::to_string(status);
    return {WarningKind::SiteStopped,
            {},
            "サイトが3回続けてエラー（HTTP " + code +
                "）を返したため、途中で終了しました。同じ条件で続きから再開できます。",
            "The run ended early because the site answered with errors (HTTP " + code +
                ") three times in a row; it can be resumed with the same conditions."};
}

// Complete mode: the searches whose narrower searches still left postings of the site's total out;
// after a stop, those the stop left unreached.
std::optional<ReportWarning> ShortfallWarning(const RunResult& result)
{
    int searches = 0;
    long long missing = 0;
    for (const SearchTally& s : result.tally.searches) {
        // Only complete-mode searches count here; plain searches are counted by CountFirstPageOnly
        // instead.
        if (s.complete && Shortfall(s) > 0) {
            ++searches;
            missing += Shortfall(s);
        }
    }
    if (searches == 0)
        return std::nullopt;
    // After a user stop or a close during the run, the missing postings are put down to the stop;
    // otherwise the wording says even narrower searches did not reach them.
    if (result.outcome == RunOutcome::StoppedByUser || result.outcome == RunOutcome::ClosedDuringRun)
        return ReportWarning{WarningKind::Shortfall,
                             {},
                             std::to_string(searches) + " 件の検索で、サイトの件数のうち計 " + std::to_string(missing) +
                                 " 件は取得が中止されたため取得していません（検索ごとの「未取得」）。",
                             std::to_string(missing) + " posting(s) of the site's totals were not reached in " +
                                 std::to_string(searches) + " search(es) because the run was stopped (see each " +
                                 "search's \"not reached\")."};
    return ReportWarning{WarningKind::Shortfall,
                         {},
                         std::to_string(searches) + " 件の検索で、絞り込んでもサイトの件数のうち計 " +
                             std::to_string(missing) + " 件を取得できませんでした（検索ごとの「未取得」）。",
                         std::to_string(missing) + " posting(s) of the site's totals were not reached in " +
                             std::to_string(searches) + " search(es), even with narrower searches (see each " +
                             "search's \"not reached\")."};
}

// Plain runs: the searches whose total was larger than their one result page.
int CountFirstPageOnly(const RunTally& tally)
{
    return static_cast<int>(std::count_if(tally.searches.begin(), tally.searches.end(), [](const SearchTally& s) {
        return !s.complete && ListedOnlyItsFirstPage(s);
    }));
}

} // namespace

std::vector<ReportWarning> DecideWarnings(const RunResult& result)
{
    std::vector<ReportWarning> warnings;
    // The order of these checks is the order in which the warnings are listed in the HTML box, the
    // JSON and the summary line.
    if (auto layout = LayoutWarning(result.tally))
        warnings.push_back(std::move(*layout));
    if (!result.failedPages.empty())
        warnings.push_back(
            {WarningKind::FailedPages,
             {},
             "取得できなかったページが " + std::to_string(result.failedPages.size()) +
                 " 件あります（その求人の行は書かれていません。同じ条件で続きから再開すると取得します）。",
             std::to_string(result.failedPages.size()) +
                 " page(s) could not be fetched (their postings have no row; resuming with the same conditions "
                 "fetches them)."});
    if (result.siteStoppedAnswering)
        warnings.push_back(SiteStoppedWarning(result.stoppingStatus));
    if (auto shortfall = ShortfallWarning(result))
        warnings.push_back(std::move(*shortfall));
    // cutAtResume is a count of bytes, and 0 means nothing was cut.
    if (result.cutAtResume > 0) {
        const std::string bytes = std::to_string(result.cutAtResume);
        warnings.push_back({WarningKind::CutAtResume,
                            {},
                            "再開の際、出力ファイルの記録済みの最後の行の後にあった " + bytes +
                                " バイト（中断の際に書かれかけた行か、その後に書き足された内容）を切り捨てました。",
                            "On resuming, the " + bytes +
                                " byte(s) after the last row the journal recorded were cut off the output file (a "
                                "row written as the run was cut off, or text added since)."});
    }
    return warnings;
}

std::string FirstPageOnlyHint(int searches, std::string_view mode)
{
    return std::to_string(searches) + " 件の検索で、サイトの件数のうち最初のページ分だけを取得しました。" +
           std::string(mode) + "で残りも取得できます。";
}

std::string FirstPageOnlyHintInEnglish(int searches)
{
    return std::to_string(searches) + " search(es) fetched only the first page of what the site holds; --complete "
                                      "fetches the rest too.";
}

std::vector<ConditionLine> DescribeConditions(const SearchSnapshot& snapshot, const RunOptions& options)
{
    std::vector<ConditionLine> lines;
    std::string places;
    for (const auto& place : snapshot.places)
        places += (places.empty() ? "" : "、") + SjisToUtf8(Trim(place.text));
    // A non-zero prefecture puts its name before the places, as "A：B、C".
    if (snapshot.prefecture != 0)
        places = SjisToUtf8(Trim(snapshot.prefectureText)) + "：" + places;
    lines.push_back({"エリア", places});
    std::string categories;
    for (const auto& category : snapshot.categories) {
        std::string text = SjisToUtf8(Trim(category.text));
        // A level-1 category is shown under its parent as "parent > child".
        if (category.level == 1)
            text = SjisToUtf8(Trim(category.parentText)) + " > " + text;
        categories += (categories.empty() ? "" : "、") + text;
    }
    lines.push_back({"職種", categories});
    std::string types;
    for (std::size_t i = 0; i < snapshot.employmentTypes.size(); ++i) {
        // Each set flag picks the name at the same index in kEmploymentTypeNames; with none set
        // the line reads 指定なし.
        if (snapshot.employmentTypes[i])
            types += (types.empty() ? "" : "、") + std::string(kEmploymentTypeNames[i]);
    }
    lines.push_back({"雇用形態", types.empty() ? "指定なし" : types});
    lines.push_back({"フリーワード", snapshot.freeWord.empty() ? "なし" : SjisToUtf8(snapshot.freeWord)});
    // Clamped to 0–5, so an out-of-range sort order still lands on an entry of kSortOrderNames.
    const auto sort = static_cast<std::size_t>(std::clamp(snapshot.sortOrder, 0, 5));
    lines.push_back({"並び順", std::string(kSortOrderNames[sort])});
    lines.push_back({"同じ求人は1回だけ取得", options.unique ? "する" : "しない"});
    if (options.complete) // only then, so that a plain run's conditions read as before
        lines.push_back({"絞り込んで全件取得", "する"});
    std::string known;
    for (const auto& file : options.skipKnown)
        known += (known.empty() ? "" : "、") + PathToUtf8(file);
    // Known files are joined as UTF-8 paths; with none the line reads なし.
    lines.push_back({"取得済みファイル", known.empty() ? "なし" : known});
    return lines;
}

RunReport MakeRunReport(std::vector<ConditionLine> conditions, std::string output, const RunResult& result)
{
    RunReport report;
    report.conditions = std::move(conditions);
    report.output = std::move(output);
    report.result = result;
    // The warnings and the first-page count are derived from the result here, once, so both forms
    // and the summary lines agree.
    report.warnings = DecideWarnings(result);
    report.firstPageOnly = CountFirstPageOnly(result.tally);
    return report;
}

std::string ColumnName(Col column)
{
    // Headers are kept in Shift-JIS, while the report's text is UTF-8.
    return SjisToUtf8(JobColumnHeader(column));
}

std::string AddressText(const std::string& address)
{
    return SjisToUtf8(SjisText(address));
}

std::string CodePointText(char32_t code)
{
    char text[16];
    // At least four hex digits: 0x3042 gives "U+3042" and 0x1F600 gives "U+1F600".
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

std::string_view WarningKindName(WarningKind kind)
{
    switch (kind) {
    case WarningKind::Layout:
        return "layout";
    case WarningKind::FailedPages:
        return "failed-pages";
    case WarningKind::SiteStopped:
        return "site-stopped";
    case WarningKind::Shortfall:
        return "shortfall";
    case WarningKind::CutAtResume:
        return "cut-at-resume";
    }
    // Reached only for a value outside the five kinds, which falls back to "layout".
    return "layout";
}

std::string LocalTimeText(std::chrono::system_clock::time_point t)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    const std::tm local = *std::localtime(&seconds);
    std::tm utc = *std::gmtime(&seconds);
    // Copying the DST flag keeps mktime from shifting the UTC fields by an hour during summer
    // time.
    utc.tm_isdst = local.tm_isdst;
    // mktime reads the UTC fields as local time: the difference is the offset.
    const long long offset = static_cast<long long>(std::difftime(seconds, std::mktime(&utc)));
    std::ostringstream text;
    // At UTC+9 the offset is 32400 s, giving "+09:00". At −3:30 it is −12600 s, giving 3 hours and
    // 12600 / 60 % 60 = 30 minutes, so "-03:30".
    text << std::put_time(&local, "%Y-%m-%dT%H:%M:%S") << (offset < 0 ? '-' : '+')
         << TwoDigits(std::llabs(offset) / 3600) << ":" << TwoDigits(std::llabs(offset) / 60 % 60);
    return text.str();
}

std::string JapaneseTimeText(std::chrono::system_clock::time_point t)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    const std::tm local = *std::localtime(&seconds);
    // tm_year counts from 1900 and tm_mon from 0. Month and day are unpadded while hour and minute
    // are padded, so 9:05 reads "09:05".
    return std::to_string(local.tm_year + 1900) + "年" + std::to_string(local.tm_mon + 1) + "月" +
           std::to_string(local.tm_mday) + "日 " + TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min);
}

std::vector<std::chrono::system_clock::time_point> ResumedAt(const RunResult& result)
{
    std::vector<std::chrono::system_clock::time_point> times;
    // A run that was never resumed has no resume times.
    if (result.earlierParts.empty())
        return times;
    // Index 0 is skipped. Each later part counts only when its start is set, not the default
    // time_point, and the current part's start ends the list, so two earlier parts with known
    // starts give two times.
    for (std::size_t i = 1; i < result.earlierParts.size(); ++i) {
        if (result.earlierParts[i].began != std::chrono::system_clock::time_point{})
            times.push_back(result.earlierParts[i].began);
    }
    times.push_back(result.began);
    return times;
}

std::string UnconvertibleText(int characters)
{
    // Zero gives an empty text, which callers test in order to leave the warning out.
    if (characters == 0)
        return {};
    return "CSVファイルに保存できない文字が " + std::to_string(characters) +
           " 個あり、「?」に置き換えて保存しました（絵文字や一部の記号・漢字など）。";
}

std::string DurationText(std::chrono::system_clock::duration d)
{
    // Negative durations are clamped to zero. 3725 s gives 1 h, 2 min, 5 s, so "1時間02分05秒", and 65
    // s gives "1分05秒".
    const long long total = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0)
        return std::to_string(h) + "時間" + TwoDigits(m) + "分" + TwoDigits(s) + "秒";
    if (m > 0)
        return std::to_string(m) + "分" + TwoDigits(s) + "秒";
    return std::to_string(s) + "秒";
}

std::string BookCountsInJapanese(const RunCounts& counts)
{
    return "新着 " + std::to_string(counts.newPostings) + " 件、再掲載 " + std::to_string(counts.listedAgain) +
           " 件、掲載終了 " + std::to_string(counts.ended) + " 件";
}

std::vector<std::string> SummaryLines(const RunReport& report)
{
    const RunResult& r = report.result;
    std::string counts = "書き込んだ行: " + std::to_string(r.rowsWritten) + " 件";
    // The excluded count is shown only when some postings were excluded.
    if (r.skippedDuplicates + r.skippedKnown > 0)
        counts += "　除外した求人: " + std::to_string(r.skippedDuplicates + r.skippedKnown) + " 件";
    counts += "　所要時間: " + DurationText(RunDuration(r));
    std::vector<std::string> lines{counts};
    if (r.bookCounts)
        lines.push_back("取得履歴: " + BookCountsInJapanese(*r.bookCounts));
    std::string warnings;
    for (const ReportWarning& w : report.warnings) {
        // The site-stopped warning is left out of this line.
        if (w.kind != WarningKind::SiteStopped)
            warnings += (warnings.empty() ? "警告: " : " ") + w.message;
    }
    // The unconvertible text is added here as in the HTML box, since DecideWarnings does not make
    // it a warning.
    if (const std::string odd = UnconvertibleText(r.tally.unconvertible); !odd.empty())
        warnings += (warnings.empty() ? "警告: " : " ") + odd;
    if (!warnings.empty())
        lines.push_back(warnings);
    // The first-page hint gets its own line whenever a plain search read only its first result
    // page.
    if (report.firstPageOnly > 0)
        lines.push_back(FirstPageOnlyHint(report.firstPageOnly, kCompleteModeCaption));
    return lines;
}

} // namespace tovaro
