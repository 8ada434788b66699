#include "crawl/time_left.h"

#include <algorithm>

namespace tovaro {

std::optional<std::chrono::seconds> EstimateTimeLeft(const TimeLeftFigures& f)
{
    if (f.pages <= 0)
        return std::nullopt;
    const double pagesPerSearch = f.finishedSearches > 0 ? static_cast<double>(f.pagesOfFinished) / f.finishedSearches
                                                         : static_cast<double>(f.postingsInThis) + 1.0;
    const double pagesLeft = std::max(f.postingsLeftInThis, 0) + std::max(f.searchesAfterThis, 0) * pagesPerSearch;
    const double secondsPerPage = std::chrono::duration<double>(f.elapsed).count() / f.pages;
    return std::chrono::seconds(static_cast<long long>(pagesLeft * secondsPerPage + 0.5));
}

std::string FormatTimeLeft(std::chrono::seconds left)
{
    if (left < std::chrono::minutes(1))
        return "残り1分未満";
    const long long minutes = (left.count() + 59) / 60;
    if (minutes < 60)
        return "残り約 " + std::to_string(minutes) + "分";
    return "残り約 " + std::to_string(minutes / 60) + "時間" + std::to_string(minutes % 60) + "分";
}

std::string FormatTimeLeftInEnglish(std::chrono::seconds left)
{
    if (left < std::chrono::minutes(1))
        return "less than 1 min left";
    const long long minutes = (left.count() + 59) / 60;
    if (minutes < 60)
        return "about " + std::to_string(minutes) + " min left";
    return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}

} // namespace tovaro
