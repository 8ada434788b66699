// tovaro-sample-site: a local stand-in for the job-listing site, on 127.0.0.1. Its options are in
// --help (command_line.cpp); the pages it serves are a pure function of (seed, path).

#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <thread>
#include <utility>

#include "tools/sample-site/command_line.h"
#include "tools/sample-site/line_file.h"
#include "tools/sample-site/site_model.h"
#include "tools/sample-site/site_server.h"

namespace {

using namespace tovaro::sample_site;

// Blocks SIGINT and SIGTERM in this thread and every thread started after, so that one thread can take
// them with sigwait and no handler runs inside the server's code. A write to a closed connection
// fails instead of ending the process.
sigset_t BlockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return signals;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = ParseCommandLine(argc, argv);
    if (!options) {
        std::cerr << "tovaro-sample-site: " << options.Error() << "\n";
        return 64;
    }
    if (options->help) {
        std::cout << UsageText();
        return 0;
    }
    const auto catalog = LoadSiteCatalog(options->db);
    if (!catalog) {
        std::cerr << "tovaro-sample-site: " << catalog.Error() << "\n";
        return 2;
    }
    SiteLogs logs;
    for (auto [file, path] :
         {std::pair{&logs.truth, &options->truthPath}, std::pair{&logs.serveLog, &options->serveLogPath},
          std::pair{&logs.requestLog, &options->requestLogPath},
          std::pair{&logs.connectionLog, &options->connectionLogPath}}) {
        if (!file->Open(*path)) {
            std::cerr << "tovaro-sample-site: cannot open " << *path << "\n";
            return 2;
        }
    }

    sigset_t signals = BlockStopSignals();
    const SiteModel model(*catalog, options->site);
    SiteServer server(model, *options, logs);
    const auto base = server.Bind();
    if (!base) {
        std::cerr << "tovaro-sample-site: " << base.Error() << "\n";
        return 2;
    }
    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        server.Stop();
    });

    std::cout << *base << std::endl;
    server.Listen();
    if (server.EndedByItself()) // release the waiting thread; a site that died waits for a signal
        pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
