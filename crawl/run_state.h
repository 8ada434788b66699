#pragma once
// The worker's own state during a run, and what the run is given when it starts.

#include <atomic>
#include <filesystem>
#include <string>

#include "crawl/csv_output.h"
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
};

// Owned by the worker for one run; only the stop flag is shared with the host.
struct RunState {
    explicit RunState(const std::atomic<bool>& stopRequested) : StopRequested(stopRequested) {}

    const std::atomic<bool>& StopRequested;
    CsvFile OutputFile;             // open while the searches run
    int ProgressMax = 0;
    int ProgressDone = 0;
    int ListTotal = 0;
    int ListDone = 0;
    std::string ConditionText;      // caption of the current search (Shift-JIS)
    JobRecord Job;
    PageBuffers Buffers;            // kept from page to page
    std::filesystem::path TempFilePath{"db/tmp.dat"};

    int RowsWritten = 0;
    int DownloadsTried = 0;
    int DownloadsReached = 0;
    std::string OutputError;        // why the output file failed; empty when it did not
};

} // namespace tovaro
