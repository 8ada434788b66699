#pragma once
// A whole run without a window: the same engine, conditions from the command line.

#include <atomic>
#include <filesystem>

#include "cli/cli_options.h"

namespace tovaro {

// Exit statuses of tovaro-cli.
enum CliExit : int {
    kExitRows = 0,
    kExitNothingFound = 1,
    kExitStopped = 2,
    kExitOutputFile = 3,
    kExitFailedPages = 4,
    kExitSiteUnreachable = 9,
    kExitUsage = 64,
    kExitDatabase = 66,
};

// Runs the search; `interrupted` (Ctrl-C) asks the run to stop as the Cancel button does.
int RunCli(const CliOptions& options, const std::filesystem::path& exeDir, const std::atomic<bool>& interrupted);

} // namespace tovaro
