#pragma once
// Setting a run up from what the user chose, the same for the window and the command line: the
// environment from the site's settings, the known-postings files read, and the journal of an
// earlier run on the same output file matched. The hosts differ only in how they ask the user.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/settings_file.h"
#include "crawl/run_journal.h"
#include "crawl/run_state.h"
#include "crawl/search_snapshot.h"

namespace tovaro {

// What the user chose for a run, before it is checked.
struct RunRequest {
    SiteSettings site;                // address, pause and retry waits, as the host settled them
    std::filesystem::path appDir;     // the folder holding db/
    std::filesystem::path outputPath; // the output: a CSV file, a workbook (*.xlsx) or a stream
    RunOptions options;
    std::vector<std::filesystem::path> reports; // the run's report files (the command line's --report)
    const std::atomic<bool>* stop = nullptr;    // a stop request ends the reading of the files (RunSetup::stopped)
    // The host reads the known-postings files itself (ReadKnownFiles), on its worker with progress;
    // SetUpRun then only checks and matches.
    bool knownReadLater = false;
};

// Why a run cannot start, found before anything is touched.
struct RunRefusal {
    bool ofFile = false; // a file or folder that cannot be used (else: the choices contradict)
    Failure why;         // names the option, setting or file, in English and in Japanese
};

// A run set up: ready to start unless a known-postings file was refused.
struct RunSetup {
    RunEnvironment env;                    // everything but the downloader, which the host owns
    std::chrono::milliseconds pause{1000}; // after each download
    bool compressed = false;               // ask the site for compressed pages
    std::filesystem::path refusedFile;     // a known-postings file that is not ours to read...
    Failure refusal;                       // ... and why; empty: none refused
    std::optional<RunRefusal> precheck;    // a check before the run that failed; then nothing else is set up
    std::string siteUser, sitePassword;    // from the site address, for the downloader only
    std::string caFile;                    // the settings' certificate authorities; empty: the system's
    bool stopped = false;                  // a stop request ended the reading of a known-postings file
    // The journal of an earlier run of these conditions on the output file, or why there is none
    // to go on from (none there, unreadable, a run with other conditions, an output that is a
    // stream).
    Result<JournalContents> journal = Fail("");

    bool Refused() const { return !refusal.error.empty(); }
};

// Sets the run up: first the checks (the output is none of the files the run reads or its reports,
// nor one of the program's own; every report's folder is there and writable; the journal's place
// holds nothing or a regular file, unless the output is a stream, which has none), then env from
// the request (the site address without the user
// name and password it may carry), the known postings read unless the host reads them later (the
// first file refused stops the reading), the journal beside the output file read and matched against the run's
// conditions. Touches no file.
RunSetup SetUpRun(const SearchSnapshot& snapshot, const RunRequest& request);

// The known postings of `files`, read into one set, or the first file refused and why.
struct KnownFilesRead {
    std::shared_ptr<const KnownPostings> known; // all files read; null when one was refused
    std::filesystem::path refusedFile;
    Failure refusal;
    bool stopped = false; // a stop request ended the reading
};
// Reads each file in turn (a workbook or a CSV of ours); the first refused stops the reading.
// `progress` (may be empty) is told the file in hand (from 0), the files, and its bytes read of its size.
using KnownFilesProgress =
    std::function<void(std::size_t file, std::size_t files, std::uint64_t done, std::uint64_t total)>;
KnownFilesRead ReadKnownFiles(const std::vector<std::filesystem::path>& files, const std::atomic<bool>* stop,
                              const KnownFilesProgress& progress = {});

// The run goes on from the setup's journal; only when it is there.
void ResumeRun(RunSetup& setup);

} // namespace tovaro
