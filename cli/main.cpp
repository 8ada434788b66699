// tovaro-cli: collects job postings into a CSV file without a window.

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_export.h"
#include "cli/cli_list.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/cli_text.h"
#include "common/platform.h"
#include "report/ending_texts.h"

namespace {

// Set on a stop request from the terminal (Ctrl-C, SIGTERM, SIGHUP; a closing console window); the
// run polls it.
std::atomic<bool> g_interrupted{false};

} // namespace

int main(int argc, char** argv)
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    tovaro::PrepareConsoleOutput();
    tovaro::SetCliLanguage(tovaro::LanguageOfEnvironment());
    const std::vector<std::string> args = tovaro::CommandLineUtf8(argc, argv);
    const tovaro::Result<tovaro::CliOptions> options = tovaro::ParseCliOptions(args);
    if (!options) {
        std::cerr << "tovaro-cli: " << options.Error() << "\n" << tovaro::CliUsageText();
        return tovaro::kExitUsage;
    }
    if (options->help) {
        std::cout << tovaro::CliHelpText();
        return 0;
    }
    if (options->version) {
        std::cout << "tovaro-cli " TOVARO_VERSION "\n";
        return 0;
    }
    if (!options->exportTo.empty())
        return tovaro::ExportCli(*options, tovaro::ProgramFolder(argv[0]));
    if (options->list != tovaro::CliList::None)
        return tovaro::ListCli(*options, tovaro::ProgramFolder(argv[0]), std::cout);
    tovaro::WatchStopRequests(g_interrupted);
    return tovaro::RunCli(*options, {argc > 0 ? argv[0] : "tovaro-cli", args}, tovaro::ProgramFolder(argv[0]),
                          g_interrupted);
}
