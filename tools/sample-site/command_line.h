#pragma once
// The command line of tovaro-sample-site.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "tools/sample-site/faults.h"
#include "tools/sample-site/site_page.h"

namespace tovaro::sample_site {

struct CommandLine {
    int port = 0;                  // 0: the system chooses
    std::filesystem::path db;      // the reference database
    std::string truthPath;         // empty: no ground truth written
    std::string serveLogPath;      // empty: no serve log written
    std::string requestLogPath;    // empty: no request log written
    std::string connectionLogPath; // empty: no connection log written
    std::string tlsCertPath;       // with tlsKeyPath: serve https with this certificate (PEM)
    std::string tlsKeyPath;
    SiteOptions site;
    FaultSwitches faults;
    int stallMs = 60000;
    std::uint64_t bigBytes = 1ull << 30;                   // the length of a big page's body
    int retryAfterSeconds = -1;                            // a busy answer's Retry-After; negative: none
    std::string redirectHost = "tovaro-elsewhere.invalid"; // where a redirected path is sent
    bool hugePage = false;                                 // the first ordinary detail page served is padded to 50 MB
    bool help = false;                                     // --help or -h: print UsageText() and do nothing else
};

// The options in argv[1..argc). The database defaults to <folder of this executable>/db/tvo_data.db.
// Fails on an unknown option, a missing value, a value that is not a number where one is expected,
// or --tls-cert without --tls-key (or the other way round), with a message naming the option. --help or -h ends the
// parsing: what follows is not looked at.
Result<CommandLine> ParseCommandLine(int argc, const char* const* argv);

// What --help prints: the synopsis and every option, several lines, the last one ended.
std::string_view UsageText();

} // namespace tovaro::sample_site
