// tovaro-cli: collects job postings into a CSV file without a window.

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_list.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"

namespace {

// Set by SIGINT, SIGTERM and SIGHUP; the run polls it.
std::atomic<bool> g_interrupted{false};

void OnSignal(int)
{
    g_interrupted = true;
}

std::filesystem::path ExeDir(const char* argv0)
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::absolute(argv0) : self).parent_path();
}

} // namespace

int main(int argc, char** argv)
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    const std::vector<std::string> args(argv + 1, argv + argc);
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
    if (options->list != tovaro::CliList::None)
        return tovaro::ListCli(*options, ExeDir(argv[0]), std::cout);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A closed stdout or stderr (a pipe whose reader has gone) must not end the run: writes to it
    // then fail quietly and the exit status still tells the result.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit a write fails like one on a full disk, and the run ends saying so.
    std::signal(SIGXFSZ, SIG_IGN);
    return tovaro::RunCli(*options, ExeDir(argv[0]), g_interrupted);
}
