#pragma once
// How a finished run is told: the report's name for its end, tovaro-cli's exit status and lines,
// the window's end message. The hosts fill in the texts' values.

#include <string>
#include <string_view>

#include "crawl/run_outcome.h"

namespace tovaro {

// Exit statuses of tovaro-cli: the ends of a run (RunEnding's exitStatus), then the failures before
// a run can start.
enum CliExit : int {
    kExitRows = 0,
    kExitNothingFound = 1,
    kExitStopped = 2,
    kExitOutputFile = 3,
    kExitFailedPages = 4,
    kExitSiteUnreachable = 9,
    kExitUsage = 64,
    kExitDatabase = 66, // the reference database or the settings file
};

// How a finished run is told, for each way it can end: the outcome, split where what the user sees
// differs (failed pages in a run that went through; an output file that could not even be opened).
// Texts are UTF-8 templates whose %1 to %8 the caller fills in with FillEndingText, in the order
// of EndingValues: %1 rows, %2 site, %3 path, %4 error, %5 summary, %6 failed, %7 stopped, %8 status.
struct RunEnding {
    std::string_view reportName;  // the report's files: "rows", "finished-with-failures", ...
    std::string_view reportText;  // the same in Japanese, for a reader of the report
    CliExit exitStatus;           // tovaro-cli's exit status
    std::string_view cliText;     // tovaro-cli's lines on stderr (%6: the failed pages' list)
    std::string_view windowTitle; // the window's end message: its title; empty: no message
    std::string_view windowText;  // ... and its text
    bool offerToOpen;             // the message asks whether to open the file written
    bool statusResumable;         // the window's status line then says the run can go on (a cancel)
    bool windowWarning;           // the message has the warning icon: the run failed or missed pages
};

// The ending of a finished run: its outcome, its failed pages and whether its output was opened.
const RunEnding& ClassifyRun(const RunResult& result);

// tovaro-cli's lines for a workbook that reached the most rows a sheet holds (%1).
inline constexpr std::string_view kWorkbookFullCliText =
    "tovaro-cli: a workbook holds at most %1 rows: %3 holds the first %1, the run ends here; to get "
    "every posting, write a CSV file (--out NAME.csv)\n";

// One value for each placeholder of an ending's text, in the order of their numbers.
struct EndingValues {
    std::string rows, site, path, error, summary, failed, stopped;
    std::string status; // the HTTP status a site that stopped answering answered with (stoppingStatus)
};

// `text` with %1 to %8 filled in from `values`; other text is kept as it is.
std::string FillEndingText(std::string_view text, const EndingValues& values);

} // namespace tovaro
