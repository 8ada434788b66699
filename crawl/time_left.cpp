/*
 * Estimates a run's remaining time from its page rate and formats it as Japanese or English text.
 * EstimateTimeLeft projects the remaining pages at the average time per page so far. Both
 * formatters share TimeLeftText, which rounds up to whole minutes and fills in the language's
 * wording.
 */
#include "crawl/time_left.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/result.h"

namespace tovaro {

std::optional<std::chrono::seconds> EstimateTimeLeft(const TimeLeftFigures& f)
{
    // No pages yet gives no rate, and this check also avoids a division by zero.
    if (f.pages <= 0)
        return std::nullopt;
    // The +1 counts the current search's result page. For example, 3 finished searches with 90
    // pages give 30; with 5 postings left and 4 searches after, 125 pages remain. At 60 s over 40
    // pages (1.5 s each), that is 187.5 s, which the +0.5 rounds to 188.
    const double pagesPerSearch = f.finishedSearches > 0 ? static_cast<double>(f.pagesOfFinished) / f.finishedSearches
                                                         : static_cast<double>(f.postingsInThis) + 1.0;
    const double pagesLeft = std::max(f.postingsLeftInThis, 0) + std::max(f.searchesAfterThis, 0) * pagesPerSearch;
    const double secondsPerPage = std::chrono::duration<double>(f.elapsed).count() / f.pages;
    return std::chrono::seconds(static_cast<long long>(pagesLeft * secondsPerPage + 0.5));
}

namespace {

// The time left in one language: under a minute, minutes ("%1"), hours and minutes ("%1", "%2").
struct TimeLeftWords {
    std::string_view underAMinute, minutes, hours;
};

std::string TimeLeftText(std::chrono::seconds left, const TimeLeftWords& words)
{
    if (left < std::chrono::minutes(1))
        return std::string(words.underAMinute);
    // Rounds up: 61 s gives 2 minutes, and 3601 s gives 61, shown as 1 hour 1 minute.
    const long long minutes = (left.count() + 59) / 60;
    if (minutes < 60)
        return FillWording(words.minutes, std::array{std::to_string(minutes)});
    return FillWording(words.hours, std::array{std::to_string(minutes / 60), std::to_string(minutes % 60)});
}

} // namespace

std::string FormatTimeLeft(std::chrono::seconds left)
{
    return TimeLeftText(left, {"残り1分未満", "残り約 %1分", "残り約 %1時間%2分"});
}

std::string FormatTimeLeftInEnglish(std::chrono::seconds left)
{
    return TimeLeftText(left, {"less than 1 min left", "about %1 min left", "about %1 h %2 min left"});
}

} // namespace tovaro
