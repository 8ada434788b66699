#pragma once
// The report of one run, built from its result once it has ended: what was asked, what the run did,
// and the warnings a user should act on. Texts are UTF-8; user-facing ones are Japanese.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawl/run_journal.h"
#include "crawl/run_outcome.h"
#include "crawl/search_snapshot.h"

namespace tovaro {

enum class WarningKind {
    Layout,      // the readers took little or nothing from pages that downloaded fine
    FailedPages, // pages could not be fetched, even after their retries
    SiteStopped, // the site stopped answering and the run ended early
    Shortfall,   // complete mode: searches whose narrower searches still did not reach every posting
    CutAtResume, // a resumed run cut off what followed the last row its journal recorded
};

struct ReportWarning {
    WarningKind kind = WarningKind::Layout;
    std::vector<Col> columns; // Layout: the columns that came out empty on every page
    std::string message;      // Japanese, as the report shows it
    std::string english;      // the same in English, for the command line in English
};

// One line of the conditions: its label and value.
struct ConditionLine {
    std::string label;
    std::string value;
};

struct RunReport {
    std::vector<ConditionLine> conditions;
    std::string output; // the CSV's path
    RunResult result;
    std::vector<ReportWarning> warnings;
    // Without complete mode: the searches whose total was larger than their one result page (the
    // hint to complete mode names it only when there are any).
    int firstPageOnly = 0;
};

// The hint for a run whose `searches` searches read only the first page of a larger total; `mode`
// names complete mode as the host offers it (the window's check box, the CLI's switch). In English
// for the command line: it names the switch.
std::string FirstPageOnlyHint(int searches, std::string_view mode);
std::string FirstPageOnlyHintInEnglish(int searches);
// The window's name of complete mode, in the hint.
inline constexpr std::string_view kCompleteModeCaption = "「絞り込んで全件取得する」";

// Detail pages of one kind a run must have read whole before their reading may be judged, and the
// share of them from which nothing was taken that makes the site's pages suspect.
inline constexpr int kLayoutPagesAtLeast = 20;
inline constexpr double kNotUnderstoodShare = 0.10;

// The warnings for a result: layout (judged per kind of detail page), failed pages, a site that
// stopped answering, postings complete mode could not reach, bytes a resumed run cut off its file;
// in that order, each at most once.
std::vector<ReportWarning> DecideWarnings(const RunResult& result);

// The run's conditions as the window shows them: places, categories, employment types, word, sort
// order and the posting options.
std::vector<ConditionLine> DescribeConditions(const SearchSnapshot& snapshot, const RunOptions& options);

RunReport MakeRunReport(std::vector<ConditionLine> conditions, std::string output, const RunResult& result);

// The column's header text (UTF-8).
std::string ColumnName(Col column);
// A page address as the report shows it (UTF-8): its path came from a converted page, so it is
// converted back.
std::string AddressText(const std::string& address);
// "U+1F600".
std::string CodePointText(char32_t code);
// The kind of warning as the report's files name it: "layout", "failed-pages", "site-stopped",
// "shortfall", "cut-at-resume".
std::string_view WarningKindName(WarningKind kind);

// "2026-12-13T10:00:00+09:00": local time with its offset from UTC.
std::string LocalTimeText(std::chrono::system_clock::time_point t);
// "2026年12月13日 20:54": local time as a Japanese reader writes it.
std::string JapaneseTimeText(std::chrono::system_clock::time_point t);
// When each later part of a resumed run began; empty for a run that was not resumed. A part of
// unknown time (a journal of an earlier version) is left out.
std::vector<std::chrono::system_clock::time_point> ResumedAt(const RunResult& result);

// The sentence on the characters that the CSV cannot hold and that were written as "?"; empty
// when there were none.
std::string UnconvertibleText(int characters);
// "1時間02分03秒", "4分05秒", "12秒".
std::string DurationText(std::chrono::system_clock::duration d);

// Four lines at most for an end message: rows, postings left out and the time taken (all parts
// of a resumed run); the counts in the posting book, with one; the warnings' messages (failed pages
// among them) and the characters the CSV could not hold, if any; the hint to complete mode, if any.
// The site's stopping is left out: the end message that goes with it says so itself.
std::vector<std::string> SummaryLines(const RunReport& report);
// A run's counts in the posting book: "新着 N 件、再掲載 M 件、掲載終了 K 件".
std::string BookCountsInJapanese(const RunCounts& counts);

} // namespace tovaro
