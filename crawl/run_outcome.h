#pragma once
// How a run ends, as one value, and the stop request that the host shares with the worker.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/download.h"
#include "crawl/run_tally.h"
#include "leads/posting_book.h"

namespace tovaro {

// Why the host asked the run to stop. A close outranks a cancel.
enum class StopReason { None, User, Close };

// Set by the host (any thread), polled by the worker between steps and by the download.
class StopRequest {
public:
    // Records the reason (a close is never lowered to a cancel), then raises the flag.
    void Request(StopReason reason)
    {
        StopReason current = reason_.load();
        while (current < reason && !reason_.compare_exchange_weak(current, reason)) {
        }
        requested_ = true;
    }
    // Before a run starts: nothing requested.
    void Reset()
    {
        reason_ = StopReason::None;
        requested_ = false;
    }
    bool Requested() const { return requested_; }
    StopReason Reason() const { return reason_; }
    // The flag that the page readers and the download poll.
    const std::atomic<bool>& Flag() const { return requested_; }

private:
    std::atomic<bool> requested_{false};
    std::atomic<StopReason> reason_{StopReason::None};
};

enum class RunOutcome {
    RowsWritten,          // the run went through and wrote at least one row
    NothingFound,         // the run went through; no search listed a posting
    StoppedByUser,        // cancelled (the window's Cancel, Ctrl-C); the rows so far are kept
    ClosedDuringRun,      // the window was closed during the run; the program ends
    SiteUnreachable,      // no download of the run reached the site
    SiteStoppedAnswering, // pages failed several times in a row: the run ended early, rows kept
    OutputFailed,         // the output file could not be opened or written completely
};

// A page that could not be fetched, even after its retries (or a posting that the site removed).
struct FailedPage {
    std::string address;
    std::string reason;                            // English, e.g. "HTTP 503", "too large", "Timeout was reached: ..."
    int search = 0;                                // the search it belongs to (SearchTally::number)
    DownloadFailure kind = DownloadFailure::Other; // what kind of failure `reason` tells
    bool operator==(const FailedPage&) const = default;
};

// When one part of a run (up to a stop or a crash, or a resumed part) began and when it last
// recorded where it stood.
struct RunPart {
    std::chrono::system_clock::time_point began;
    std::chrono::system_clock::time_point ended;
};

// What the run did, with its outcome. A run that went through (RowsWritten, NothingFound) may still
// have failed pages.
struct RunResult {
    RunOutcome outcome = RunOutcome::NothingFound;
    int rowsWritten = 0;
    int downloadsTried = 0;
    int downloadsReached = 0;
    int retries = 0;
    int skippedDuplicates = 0;               // left out as already written in this run (each posting once)
    int skippedKnown = 0;                    // left out as already in an earlier file
    std::vector<FailedPage> failedPages;     // no row written for them: --resume fetches them
    std::vector<FailedPage> removedPostings; // answered HTTP 404 or 410: no row, nothing to fetch again
    bool siteStoppedAnswering = false;
    long stoppingStatus = 0; // siteStoppedAnswering: the error status each failed page answered with last; 0: not each
    // The site's certificate was refused (which check): the run ended at that page.
    CertificateCheck refusedCertificate = CertificateCheck::None;
    bool outputOpened = false;           // the output file was opened (an OutputFailed run failed while writing)
    bool workbookFull = false;           // OutputFailed: the workbook took the most rows a sheet holds, and is written
    std::optional<RunCounts> bookCounts; // with a posting book: the run's counts in it (a resumed run's whole)
    std::vector<BookRun> bookRuns;       // with a posting book: its latest runs, oldest first (this one last)
    bool journalKept = false;  // the journal stays beside the output: --resume goes on, or fetches what failed
    std::string outputError;   // OutputFailed: why (English); empty otherwise
    long long cutAtResume = 0; // a resumed CSV run: bytes after the journal's last row cut off the file
    RunTally tally;            // per search, per column, per kind of page: for the report
    std::chrono::system_clock::time_point began;
    std::chrono::system_clock::time_point ended;
    // A resumed run: the parts before this one, the first first; the counts above are then the
    // whole file's (MergeParts). Empty for a run that was not resumed.
    std::vector<RunPart> earlierParts;
};

// The time the run took, its earlier parts included.
std::chrono::system_clock::duration RunDuration(const RunResult& result);
// When the run began: its first part's start (the first one known).
std::chrono::system_clock::time_point RunBegan(const RunResult& result);

// The outcome for these counts and the stop asked for: a close first, then an output failure, a
// cancel, a site that never answered or stopped answering, rows (or postings listed but all left
// out), and otherwise nothing found.
inline RunOutcome DecideOutcome(const RunResult& counts, StopReason stop)
{
    if (stop == StopReason::Close)
        return RunOutcome::ClosedDuringRun;
    if (!counts.outputError.empty())
        return RunOutcome::OutputFailed;
    if (stop == StopReason::User)
        return RunOutcome::StoppedByUser;
    if (counts.downloadsTried > 0 && counts.downloadsReached == 0 && counts.rowsWritten == 0)
        return RunOutcome::SiteUnreachable;
    if (counts.siteStoppedAnswering || counts.refusedCertificate != CertificateCheck::None)
        return RunOutcome::SiteStoppedAnswering;
    // Postings listed but all left out (already known) or removed: the run went through, with 0 new.
    if (counts.rowsWritten > 0 || counts.skippedKnown > 0 || counts.skippedDuplicates > 0 ||
        !counts.removedPostings.empty())
        return RunOutcome::RowsWritten;
    return RunOutcome::NothingFound;
}

} // namespace tovaro
