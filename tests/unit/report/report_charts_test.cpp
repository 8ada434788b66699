// The report's charts: rows by place and by category (the largest first, the rest as one bar), the
// book's runs, and SVG that holds the labels as text only.

#include "report/report_charts.h"

#include <string>

#include <gtest/gtest.h>

#include "common/sjis_text.h"

namespace tovaro {
namespace {

SearchTally Search(const std::string& place, const std::string& category, int rows)
{
    SearchTally s;
    s.condition = Utf8ToSjis(place + " : " + category);
    s.rows = rows;
    return s;
}

TEST(ReportCharts, RowsByPlaceAndCategoryLargestFirstTheRestAsOne)
{
    RunTally tally;
    tally.searches = {Search("東京都", "飲食", 3), Search("大阪府", "飲食", 7), Search("東京都", "販売", 4)};
    EXPECT_EQ(RowsBy(tally, true), (std::vector<ChartBar>{{"東京都", 7, 0}, {"大阪府", 7, 0}}));
    EXPECT_EQ(RowsBy(tally, false), (std::vector<ChartBar>{{"飲食", 10, 0}, {"販売", 4, 0}}));

    RunTally many;
    for (int i = 0; i < 20; ++i)
        many.searches.push_back(Search("市" + std::to_string(i), "飲食", i));
    const std::vector<ChartBar> bars = RowsBy(many, true);
    ASSERT_EQ(bars.size(), kChartBars);
    EXPECT_EQ(bars.front(), (ChartBar{"市19", 19, 0}));
    EXPECT_EQ(bars.back(), (ChartBar{"その他", 0 + 1 + 2 + 3 + 4 + 5, 0})); // the six smallest
}

TEST(ReportCharts, SvgHoldsLabelsAsTextAndBarsInProportion)
{
    const std::string svg = BarChartSvg({{"<script>x</script> & 東京", 10, 0}, {"大阪", 5, 0}}, "行数");
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_NE(svg.find("&lt;script&gt;x&lt;/script&gt; &amp; 東京"), std::string::npos);
    EXPECT_NE(svg.find("width=\"300\""), std::string::npos); // the longest bar
    EXPECT_NE(svg.find("width=\"150\""), std::string::npos); // half of it
    EXPECT_NE(PairChartSvg({{"12/14 09:00", 3, 1}}, "履歴", "新着", "掲載終了").find("掲載終了"), std::string::npos);

    BookRun run;
    run.counts.newPostings = 4;
    run.counts.ended = 2;
    const std::vector<ChartBar> runs = BookRunBars({run});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].value, 4);
    EXPECT_EQ(runs[0].second, 2);
}

} // namespace
} // namespace tovaro
