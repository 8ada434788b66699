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
};

struct ReportWarning {
    WarningKind kind = WarningKind::Layout;
    std::vector<Col> columns; // Layout: the columns that came out empty on every page
    std::string message;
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
};

// Detail pages of one kind a run must have read whole before their reading may be judged, and the
// share of them from which nothing was taken that makes the site's pages suspect.
inline constexpr int kLayoutPagesAtLeast = 20;
inline constexpr double kNotUnderstoodShare = 0.10;

// The warnings for a result: layout (judged per kind of detail page), failed pages, a site that
// stopped answering; in that order, each at most once.
std::vector<ReportWarning> DecideWarnings(const RunResult& result);

// The run's conditions as the window shows them: places, categories, employment types, word, sort
// order and the posting options.
std::vector<ConditionLine> DescribeConditions(const SearchSnapshot& snapshot, const RunOptions& options);

RunReport MakeRunReport(std::vector<ConditionLine> conditions, std::string output, const RunResult& result);

// The column's header text (UTF-8).
std::string ColumnName(Col column);
// "U+1F600".
std::string CodePointText(char32_t code);
// The kind of warning as the report's files name it: "layout", "failed-pages", "site-stopped".
std::string_view WarningKindName(WarningKind kind);

// "2026-12-13T10:00:00+09:00": local time with its offset from UTC.
std::string LocalTimeText(std::chrono::system_clock::time_point t);
// "1時間02分03秒", "4分05秒", "12秒".
std::string DurationText(std::chrono::system_clock::duration d);

// Two lines at most for an end message: rows, postings left out, the time taken, then the
// warnings' messages (failed pages among them), if any.
std::vector<std::string> SummaryLines(const RunReport& report);

} // namespace tovaro
