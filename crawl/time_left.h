#pragma once
// The estimate of how long a run still takes, from what it has done so far.

#include <chrono>
#include <optional>
#include <string>

namespace tovaro {

struct TimeLeftFigures {
    int searchesAfterThis = 0;            // searches still to start after the current one
    int postingsInThis = 0;               // postings the current search visits in all
    int postingsLeftInThis = 0;           // of them, not yet visited
    int finishedSearches = 0;             // searches this run made whole
    int pagesOfFinished = 0;              // the pages they fetched (result and detail pages)
    int pages = 0;                        // pages of the run so far, the one in hand too (a retry is no page)
    std::chrono::milliseconds elapsed{0}; // since the run began
};

// Pages still to fetch times the time a page has taken so far (its downloads, retry waits and
// pauses). A search yet
// to start is taken to need as many pages as the finished ones did on average, or, before any has
// finished, as many as the current one. None before the first download.
std::optional<std::chrono::seconds> EstimateTimeLeft(const TimeLeftFigures& figures);

// "残り約 1時間20分", "残り約 5分", "残り1分未満" (UTF-8), rounded up to whole minutes.
std::string FormatTimeLeft(std::chrono::seconds left);
// The same in English: "about 1 h 20 min left", "about 5 min left", "less than 1 min left".
std::string FormatTimeLeftInEnglish(std::chrono::seconds left);

} // namespace tovaro
