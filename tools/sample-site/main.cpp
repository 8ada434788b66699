// tovaro-sample-site: a local stand-in for the job-listing site, on 127.0.0.1.
//
//   tovaro-sample-site [--port N] [--db PATH] [--seed N] [--truth FILE] [--page-kb N]
//                      [--max-postings N] [--pages-total N] [--fail-rate P] [--reset-rate P]
//                      [--truncate-rate P] [--stall-path SUBSTR] [--stall-ms N] [--huge-page] [--bad-utf8]
//                      [--serve-log FILE]
//
//   --port N          port to listen on; 0 (the default) lets the system choose. The first line on
//                     stdout is the base address, "http://127.0.0.1:PORT", flushed at once.
//   --db PATH         reference database whose segments the site accepts
//                     (default: <folder of this executable>/db/tvo_data.db).
//   --seed N          pages are a pure function of (seed, path); default 1.
//   --truth FILE      append one JSON line per page served (format: ground_truth.h).
//   --page-kb N       pad every page to at least N KiB (default 24).
//   --max-postings N  at most N counted links per result page (default 8).
//   --pages-total N   every result page reports N as its total.
//   --fail-rate P     answer HTTP 500 for this share of paths (0..1).
//   --reset-rate P    close the connection without any response for this share of paths.
//   --truncate-rate P send the headers and only part of the body for this share of paths.
//   --stall-path S    a path containing S gets its headers and part of its body, then nothing for
//   --stall-ms N      N ms (default 60000), then the rest.
//   --huge-page       the first ordinary detail page served is padded to 50 MB.
//   --bad-utf8        every page carries invalid UTF-8 and NUL bytes in its head.
//   --serve-log FILE  append "MICROSECONDS PATH" per request: from the request's arrival at the
//                     handler until its last body byte was handed to the socket (the site's own
//                     serving time, for measuring a client's overhead beside it).
//
// Faults are decided per (seed, path), in the order stall, fail, reset, truncate; a path always
// gets the same fault. Unknown addresses answer 404. SIGINT and SIGTERM stop the server cleanly.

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
    std::string error;
    const auto catalog = LoadSiteCatalog(options->db, error);
    if (!catalog) {
        std::cerr << "tovaro-sample-site: " << error << "\n";
        return 2;
    }
    LineFile truth, serveLog;
    for (auto [file, path] : {std::pair{&truth, &options->truthPath}, std::pair{&serveLog, &options->serveLogPath}}) {
        if (!file->Open(*path)) {
            std::cerr << "tovaro-sample-site: cannot open " << *path << "\n";
            return 2;
        }
    }

    sigset_t signals = BlockStopSignals();
    const SiteModel model(*catalog, options->site);
    SiteServer server(model, *options, truth, serveLog);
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
    if (!server.Stopping()) // the server ended by itself: release the waiting thread
        pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
