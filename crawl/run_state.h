#pragma once
// The worker's own state during a run, and what the run is given when it starts.

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crawl/book_recording.h"
#include "crawl/journal_tally.h"
#include "crawl/retry_policy.h"
#include "crawl/run_journal.h"
#include "crawl/run_outcome.h"
#include "crawl/run_tally.h"
#include "extract/job_record.h"
#include "extract/page_tokens.h"
#include "output/known_postings.h"
#include "output/row_sink.h"

namespace tovaro {

class Downloader;

// Where the run finds the site, the program folder and its output file, and the downloader it uses.
struct RunEnvironment {
    std::string baseUrl;              // scheme and host ("https://host"); a final "/" is dropped
    std::filesystem::path appDir;     // the folder holding db/
    std::filesystem::path outputPath; // the CSV file (created, or emptied), a workbook (*.xlsx), or a stream
    Downloader* downloader = nullptr;
    RetryPolicy retry; // when a page counts as failed and how it is tried again
    RunOptions options;
    // The postings of options.skipKnown, read by the host before the run (it refuses files that are
    // not ours before anything is deleted); none: no file given.
    std::shared_ptr<const KnownPostings> known;
    // Go on from where the journal beside the output file says an earlier run stopped (its
    // conditions must be this run's, the CSV checked against it): the searches it finished are
    // passed over, and in the others the postings it did; none: start afresh, with a new journal.
    std::optional<JournalContents> resume;
    // The posting book the run records in (--book), opened by the host; none: no book.
    PostingBook* book = nullptr;
    // The most rows a workbook output takes (a sheet's rows below its header); a test may set fewer.
    int workbookRows = kWorkbookMostRows;
};

// The counts of the run that a search's entry in the report is the difference of.
struct SearchCounts {
    int visited = 0, rows = 0, failed = 0, skipped = 0, pages = 0;
};

// Owned by the worker for one run; only the stop flag is shared with the host. `result` holds the
// run's counts as they grow, and is what the run reports when it ends.
struct RunState {
    explicit RunState(const std::atomic<bool>& stop) : stopRequested(stop) {}

    const std::atomic<bool>& stopRequested;
    RunResult result;
    std::unique_ptr<RowSink> output; // where the rows go: chosen as the run prepares its output
    int progressMax = 0;
    int progressDone = 0;
    int listTotal = 0;
    int listDone = 0;
    int listLinks = 0;      // detail links on the current search's result page
    SjisText conditionText; // caption of the current search
    JobRecord job;
    PageBuffers buffers; // kept from page to page
    RunJournal journal;
    JournalMark journaled; // what the journal holds of `result`
    int searchNumber = 0;  // the current search, 0-based
    // The current search's entry in the report as far as it has come (caption, address, total,
    // links, narrower searches), and the run's counts when it began.
    SearchTally search;
    SearchCounts searchStart;
    // The page paths of the current search that a resumed run's earlier part did, with how often;
    // none: nothing. And how many listings of each the walk of the search has passed over so far.
    const std::map<std::string, int>* resumeDone = nullptr;
    std::map<std::string, int> resumePassed;
    // Complete mode: the postings the current search reached on its result pages so far (its own
    // and those of the narrower searches run in its place), and the note after the status line that
    // says how far the narrower searches have come.
    std::set<std::string> reached;
    SjisText splitNote;
    bool completed = false; // every search was made
    // With options.unique or complete: the page addresses written in this run, and those the site
    // answered as removed, which are not fetched again either.
    KnownPostings written;
    BookProgress book;                              // the run in the posting book
    int postingsVisited = 0;                        // detail pages this run set out to fetch
    int failedInARow = 0;                           // pages failed one after the other, after their retries
    int errorStatusInARow = 0;                      // ... of them, those whose last answer was an HTTP error status
    int mostRows = std::numeric_limits<int>::max(); // what the output holds (RowSink::MostRows)

    // For the estimate of the time left: when the run began, and the searches it made whole.
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    int searchesFinished = 0;
    int pagesOfFinishedSearches = 0;
    // Told of every wait before a page is asked for again (FetchPage); none: nobody listens.
    std::function<void(const RetryWait&)> onRetryWait;
    // Called once each result page has been fetched, whole or not (CrawlResultList), before its
    // postings are visited: the run opens its output once the site has answered one. None: nothing
    // to do.
    std::function<void()> onListFetched;

    // The run ends after the current step: a stop request, a site that stopped answering or whose
    // certificate was refused, an output file that can no longer be written, or a workbook that holds
    // all the rows it can.
    bool Ending() const
    {
        return stopRequested || result.siteStoppedAnswering || result.refusedCertificate != CertificateCheck::None ||
               !result.outputError.empty() || result.rowsWritten >= mostRows;
    }
};

} // namespace tovaro
