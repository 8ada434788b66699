#pragma once
// The report's charts and the numbers they draw: rows by place and by category, and, with a
// posting book, new and ended postings per run over the book's latest runs. The charts are inline
// SVG (no script), so the report stays one file that any browser shows.

#include <string>
#include <string_view>
#include <vector>

#include "crawl/run_outcome.h"
#include "crawl/run_tally.h"

namespace tovaro {

// The searches added up by one part of their caption: the place or the category.
struct SearchGroup {
    std::string name;
    int searches = 0;
    long long total = 0, rows = 0, failed = 0, skipped = 0, shortfall = 0;
};

// The searches of `tally` by place (byPlace) or by category, in the order first searched.
std::vector<SearchGroup> GroupSearches(const RunTally& tally, bool byPlace);

// One bar of a chart: its label and one or two values (a book run: new and ended).
struct ChartBar {
    std::string label;
    long long value = 0;
    long long second = 0;
    bool operator==(const ChartBar&) const = default;
};

// Rows by place or by category, most rows first (ties in search order); past kChartBars bars the
// rest add up to one bar 「その他」.
inline constexpr std::size_t kChartBars = 15;
std::vector<ChartBar> RowsBy(const RunTally& tally, bool byPlace);

// New (value) and ended (second) postings of each of the book's runs, oldest first, labelled with
// the run's start ("12/14 09:00", local time).
std::vector<ChartBar> BookRunBars(const std::vector<BookRun>& runs);

// A horizontal bar chart of `bars` (`second` unused), titled `title` for screen readers.
std::string BarChartSvg(const std::vector<ChartBar>& bars, std::string_view title);
// Two bars per label: `value` (named `first`) and `second` (named `secondName`), with a legend.
std::string PairChartSvg(const std::vector<ChartBar>& bars, std::string_view title, std::string_view first,
                         std::string_view secondName);

} // namespace tovaro
