#pragma once
// The worker's own state during a run, and what the run is given when it starts.

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crawl/csv_output.h"
#include "crawl/known_postings.h"
#include "crawl/run_journal.h"
#include "crawl/run_outcome.h"
#include "crawl/run_tally.h"
#include "extract/job_record.h"
#include "extract/page_tokens.h"

namespace tovaro {

class Downloader;

// Where the run finds the site, the program folder and its output file, and the downloader it uses.
struct RunEnvironment {
    std::string BaseUrl;              // scheme and host ("https://host"); a final "/" is dropped
    std::filesystem::path AppDir;     // the folder holding db/
    std::filesystem::path OutputPath; // the CSV file (created, or emptied)
    Downloader* downloader = nullptr;
    // The waits before the second and the third attempt at a page that failed.
    std::array<std::chrono::milliseconds, 2> RetryDelays{std::chrono::milliseconds(2000),
                                                         std::chrono::milliseconds(6000)};
    RunOptions Options;
    // The postings of Options.skipKnown, read by the host before the run (it refuses files that are
    // not ours before anything is deleted); none: no file given.
    std::shared_ptr<const KnownPostings> Known;
    // Go on from where the journal beside the output file says an earlier run stopped (its
    // conditions must be this run's); none: start afresh, with a new journal.
    std::optional<JournalContents> Resume;
};

// Pages that fail in a row, after their retries, before the run takes the site for gone.
inline constexpr int kFailedPagesInARowToStop = 3;

// Owned by the worker for one run; only the stop flag is shared with the host.
struct RunState {
    explicit RunState(const std::atomic<bool>& stopRequested) : StopRequested(stopRequested) {}

    const std::atomic<bool>& StopRequested;
    CsvFile OutputFile; // open while the searches run
    int ProgressMax = 0;
    int ProgressDone = 0;
    int ListTotal = 0;
    int ListDone = 0;
    int ListLinks = 0;         // detail links on the current search's result page
    std::string ConditionText; // caption of the current search (Shift-JIS)
    JobRecord Job;
    PageBuffers Buffers; // kept from page to page
    RunJournal Journal;
    int SearchNumber = 0;   // the current search, 0-based
    int SkipVisits = 0;     // visits of the current search that a resumed run made already
    bool Completed = false; // every search was made
    bool OutputOpened = false;
    KnownPostings Written;     // with Options.unique: the page addresses written in this run
    int SkippedDuplicates = 0; // postings left out as already written in this run
    int SkippedKnown = 0;      // postings left out as already in an earlier file

    int RowsWritten = 0;
    int PostingsVisited = 0; // detail pages this run set out to fetch
    int DownloadsTried = 0;
    int DownloadsReached = 0;
    int Retries = 0;
    std::vector<FailedPage> FailedPages;
    int FailedInARow = 0; // pages failed one after the other, after their retries
    bool SiteStoppedAnswering = false;
    std::string OutputError; // why the output file failed; empty when it did not

    RunTally Tally; // for the report
    // For the estimate of the time left: when the run began, and the searches it made whole.
    std::chrono::steady_clock::time_point Began = std::chrono::steady_clock::now();
    int SearchesFinished = 0;
    int DownloadsOfFinishedSearches = 0;

    // The run ends after the current step: a stop request, a site that stopped answering, or an
    // output file that can no longer be written.
    bool Ending() const { return StopRequested || SiteStoppedAnswering || !OutputError.empty(); }
};

} // namespace tovaro
