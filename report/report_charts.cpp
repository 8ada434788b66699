/*
 * Builds the SVG bar charts of the run report. It groups a run's searches by place or by category,
 * and turns those groups or the book's runs into labelled bars drawn as inline SVG text. Every
 * chart shares one layout: right-aligned labels, then bars scaled so that the chart's largest
 * value is kBarWidth pixels long, with each value written after its bar. BarChartSvg draws one bar
 * per row. PairChartSvg draws two thinner bars per row on a single scale, under a two-entry
 * legend.
 */
#include "report/report_charts.h"

#include <algorithm>
#include <ctime>

#include "common/sjis_text.h"
#include "report/report_text.h"

namespace tovaro {

namespace {

constexpr int kLabelWidth = 170; // the labels end here, right-aligned
constexpr int kBarLeft = 176;
constexpr int kBarWidth = 300; // the longest bar
constexpr int kRowHeight = 20;
// 176 + 300 + 70 = 546 pixels wide, which leaves 70 pixels after the longest bar for its value.
constexpr int kChartWidth = kBarLeft + kBarWidth + 70;
constexpr std::string_view kFirstColour = "#3f7fbf";
constexpr std::string_view kSecondColour = "#c62828";

// The place ("北海道") or the category ("飲食・フード") of a search's caption "北海道 : 飲食・フード".
std::string CaptionPart(const SearchTally& s, bool place)
{
    const std::string caption = SjisToUtf8(s.condition);
    const std::size_t colon = caption.find(" : ");
    // A caption without " : " is taken as a place only, so grouping by category puts it under an
    // empty name.
    if (colon == std::string::npos)
        return place ? caption : std::string();
    // colon + 3 skips the three-character separator.
    return place ? caption.substr(0, colon) : caption.substr(colon + 3);
}

long long Longest(const std::vector<ChartBar>& bars)
{
    long long most = 0;
    for (const ChartBar& bar : bars)
        most = std::max({most, bar.value, bar.second});
    return most;
}

int BarLength(long long value, long long most)
{
    // Integer scaling rounds down: value 50 with most 200 gives 50 * 300 / 200 = 75 pixels. When
    // most is 0 the length is 0, which avoids dividing by zero.
    return most > 0 ? static_cast<int>(value * kBarWidth / most) : 0;
}

std::string Number(long long n)
{
    return std::to_string(n);
}

// The opening tag and the title of a chart of `rows` rows below a band of `top` pixels.
std::string OpenSvg(int rows, int top, std::string_view title)
{
    // 6 pixels of margin go below the last row; for example, three rows under the 22-pixel legend
    // make 22 + 60 + 6 = 88.
    const int height = top + rows * kRowHeight + 6;
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" + Number(kChartWidth) + "\" height=\"" +
           Number(height) + "\" viewBox=\"0 0 " + Number(kChartWidth) + " " + Number(height) +
           "\" role=\"img\" font-size=\"12\">\n<title>" + HtmlText(title) + "</title>\n";
}

std::string Label(int y, std::string_view text)
{
    return "<text x=\"" + Number(kLabelWidth) + "\" y=\"" + Number(y) + "\" text-anchor=\"end\">" + HtmlText(text) +
           "</text>\n";
}

// A bar of `length` pixels (none for nothing, at least one pixel for something) and its value.
std::string Bar(int y, int height, int length, long long value, std::string_view colour)
{
    // A nonzero value too small to reach a pixel, such as 1 against 1000, which gives 0, is still
    // drawn one pixel wide.
    const std::string rect = value == 0 ? std::string()
                                        : "<rect x=\"" + Number(kBarLeft) + "\" y=\"" + Number(y) + "\" width=\"" +
                                              Number(std::max(length, 1)) + "\" height=\"" + Number(height) +
                                              "\" fill=\"" + std::string(colour) + "\"/>\n";
    // The value text starts 4 pixels after the computed length, not after the widened one. Its
    // baseline is one pixel above the bar's bottom, and bars under 12 pixels tall get the smaller
    // font.
    return rect + "<text x=\"" + Number(kBarLeft + length + 4) + "\" y=\"" + Number(y + height - 1) +
           "\" font-size=\"" + Number(height >= 12 ? 11 : 9) + "\">" + Number(value) + "</text>\n";
}

} // namespace

std::vector<SearchGroup> GroupSearches(const RunTally& tally, bool byPlace)
{
    std::vector<SearchGroup> groups;
    for (const SearchTally& s : tally.searches) {
        const std::string name = CaptionPart(s, byPlace);
        // Groups keep the order in which their names first appear; the search is linear over the
        // groups found so far.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const SearchGroup& g) { return g.name == name; });
        if (it == groups.end())
            it = groups.insert(groups.end(), SearchGroup{name});
        ++it->searches;
        it->total += s.total;
        it->rows += s.rows;
        it->failed += s.failed;
        it->skipped += s.skipped;
        it->shortfall += Shortfall(s);
    }
    return groups;
}

std::vector<ChartBar> RowsBy(const RunTally& tally, bool byPlace)
{
    std::vector<ChartBar> bars;
    for (const SearchGroup& g : GroupSearches(tally, byPlace))
        bars.push_back({g.name, g.rows, 0});
    // stable_sort keeps groups with equal rows in their first-appearance order.
    std::stable_sort(bars.begin(), bars.end(), [](const ChartBar& a, const ChartBar& b) { return a.value > b.value; });
    // Beyond kChartBars groups, the first kChartBars - 1 bars are kept and all the rest are summed
    // into one その他 bar, so the chart has at most kChartBars bars.
    if (bars.size() > kChartBars) {
        ChartBar rest{"その他", 0, 0};
        for (std::size_t i = kChartBars - 1; i < bars.size(); ++i)
            rest.value += bars[i].value;
        bars.resize(kChartBars - 1);
        bars.push_back(rest);
    }
    return bars;
}

std::vector<ChartBar> BookRunBars(const std::vector<BookRun>& runs)
{
    std::vector<ChartBar> bars;
    for (const BookRun& run : runs) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(run.started);
        // localtime's shared result is copied before any later call can overwrite it.
        const std::tm local = *std::localtime(&seconds);
        char text[32];
        std::strftime(text, sizeof text, "%m/%d %H:%M", &local);
        // Each run becomes a pair: new postings as the first value and ended postings as the
        // second.
        bars.push_back({text, run.counts.newPostings, run.counts.ended});
    }
    return bars;
}

std::string BarChartSvg(const std::vector<ChartBar>& bars, std::string_view title)
{
    const long long most = Longest(bars);
    std::string svg = OpenSvg(static_cast<int>(bars.size()), 0, title);
    int y = 0;
    for (const ChartBar& bar : bars) {
        // Within each 20-pixel row the label's baseline sits at 14 and the 12-pixel bar spans 4 to
        // 16.
        svg += Label(y + 14, bar.label) + Bar(y + 4, 12, BarLength(bar.value, most), bar.value, kFirstColour);
        y += kRowHeight;
    }
    return svg + "</svg>\n";
}

std::string PairChartSvg(const std::vector<ChartBar>& bars, std::string_view title, std::string_view first,
                         std::string_view secondName)
{
    constexpr int kLegend = 22;
    const long long most = Longest(bars);
    std::string svg = OpenSvg(static_cast<int>(bars.size()), kLegend, title);
    // The legend puts its two swatches 90 pixels apart, above the bars, each followed by its
    // series name.
    svg += "<rect x=\"" + Number(kBarLeft) + "\" y=\"4\" width=\"10\" height=\"10\" fill=\"" +
           std::string(kFirstColour) + "\"/><text x=\"" + Number(kBarLeft + 14) + "\" y=\"13\">" + HtmlText(first) +
           "</text>\n<rect x=\"" + Number(kBarLeft + 90) + "\" y=\"4\" width=\"10\" height=\"10\" fill=\"" +
           std::string(kSecondColour) + "\"/><text x=\"" + Number(kBarLeft + 104) + "\" y=\"13\">" +
           HtmlText(secondName) + "</text>\n";
    int y = kLegend;
    for (const ChartBar& bar : bars) {
        // The two 7-pixel bars of a row start at 3 and 11, leaving one pixel between them.
        svg += Label(y + 14, bar.label) + Bar(y + 3, 7, BarLength(bar.value, most), bar.value, kFirstColour) +
               Bar(y + 11, 7, BarLength(bar.second, most), bar.second, kSecondColour);
        y += kRowHeight;
    }
    return svg + "</svg>\n";
}

} // namespace tovaro
