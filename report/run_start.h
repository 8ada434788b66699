#pragma once
// The start of a run, the same for the window and the command line: the downloader wired from the
// setup (pause, compression, certificate authorities, the site's user name and password) and the
// warnings the host tells the user before the run.

#include <string>
#include <vector>

#include "common/download.h"
#include "common/result.h"
#include "crawl/run_setup.h"

namespace tovaro {

// Wires `downloader` for the setup's run and points the setup's environment at it; `caFile` (the
// command line's --ca-file; empty: the settings' [Site] CaFile, else the system's store) holds the
// certificate authorities for https. Returns what the host is to warn
// about (both languages): compression asked for that this build cannot decode, the pages then fetched
// uncompressed.
std::vector<Failure> StartDownloader(Downloader& downloader, RunSetup& setup, const std::string& caFile);

} // namespace tovaro
