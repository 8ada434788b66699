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
//   --truth FILE      append one JSON line per page served (see below).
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
//
// Ground truth (--truth), one JSON object per line, UTF-8:
//   {"kind":"detail"|"hw-detail","path":"/jobdetail/123/","fault":"none"|"fail"|"reset"|"truncate"|"stall",
//    "row":[29 strings]}
//     the CSV row a correct reader writes for that response, in column order, as the CSV holds it
//     once converted from Shift-JIS to UTF-8 and unquoted; 指定エリア and 指定職種 (columns 2 and 3)
//     are left empty for the caller to fill from its search; 掲載ページURL is the base address
//     followed by the path. A page that failed, was reset or was cut short gives the row of a page
//     that did not arrive (only 掲載ページURL, and 応募先 for a service page). A stalled page gives
//     its full row: it is what a reader gets when it waits out the stall.
//   {"kind":"search","path":"...","fault":"...","total":N,"visits":["/jobdetail/1/","/hw-jobdetail/2/"]}
//     the total the result page reports and the detail paths a correct reader visits, in order.
//   {"kind":"not-found","path":"...","fault":"none"} for a 404.

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/sample-site/error_pages.h"
#include "tools/sample-site/ground_truth.h"
#include "tools/sample-site/site_model.h"

namespace {

using namespace tovaro::sample_site;

constexpr std::size_t kHugePageBytes = 50u * 1024u * 1024u;

struct Options {
    int port = 0;
    std::filesystem::path db;
    std::string truthPath;
    std::string serveLogPath;
    SiteOptions site;
    FaultSwitches faults;
    int stallMs = 60000;
    bool hugePage = false;
};

std::filesystem::path ExecutableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error)
{
    o.db = ExecutableFolder() / "db" / "tvo_data.db";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        try {
            if (arg == "--huge-page")
                o.hugePage = true;
            else if (arg == "--bad-utf8")
                o.site.badUtf8 = true;
            else if (arg == "--port" || arg == "--db" || arg == "--seed" || arg == "--truth" || arg == "--page-kb" ||
                     arg == "--max-postings" || arg == "--pages-total" || arg == "--fail-rate" ||
                     arg == "--reset-rate" || arg == "--truncate-rate" || arg == "--stall-path" ||
                     arg == "--stall-ms" || arg == "--serve-log") {
                const char* v = value();
                if (!v)
                    return false;
                if (arg == "--port") o.port = std::stoi(v);
                else if (arg == "--db") o.db = v;
                else if (arg == "--seed") o.site.seed = std::stoull(v);
                else if (arg == "--truth") o.truthPath = v;
                else if (arg == "--serve-log") o.serveLogPath = v;
                else if (arg == "--page-kb") o.site.pageKb = std::stoul(v);
                else if (arg == "--max-postings") o.site.maxPostings = std::stoi(v);
                else if (arg == "--pages-total") o.site.pagesTotal = std::stoll(v);
                else if (arg == "--fail-rate") o.faults.failRate = std::stod(v);
                else if (arg == "--reset-rate") o.faults.resetRate = std::stod(v);
                else if (arg == "--truncate-rate") o.faults.truncateRate = std::stod(v);
                else if (arg == "--stall-path") o.faults.stallPath = v;
                else o.stallMs = std::stoi(v);
            } else {
                error = "unknown option " + arg;
                return false;
            }
        } catch (const std::exception&) {
            error = "bad value for " + arg;
            return false;
        }
    }
    return true;
}

// Appends lines to a file (the ground truth, the serve log), one writer at a time, each line flushed.
class LineFile {
public:
    bool Open(const std::string& path)
    {
        if (path.empty())
            return true;
        file_ = std::fopen(path.c_str(), "ab");
        return file_ != nullptr;
    }
    ~LineFile()
    {
        if (file_)
            std::fclose(file_);
    }
    void Append(const std::string& line)
    {
        if (!file_)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
};

// Drops the client connection of this request without a response. The server library does not
// hand the socket to a handler, so it is found among our descriptors by its two ports.
void ResetConnection(int localPort, int remotePort)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2)
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 || local.sin_family != AF_INET ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
            continue;
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
            const linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            shutdown(fd, SHUT_RDWR);
        }
    }
    closedir(dir);
}

// `onSent` runs once the last byte of the body has been handed to the socket.
void Serve(httplib::Response& res, const std::shared_ptr<const std::string>& body, Fault fault, std::size_t cutAt,
           int stallMs, const std::atomic<bool>& stopping, std::function<void()> onSent)
{
    const std::size_t sendFirst = (fault == Fault::Truncate || fault == Fault::Stall) ? cutAt : body->size();
    res.set_content_provider(
        body->size(), "text/html; charset=utf-8",
        [body, fault, sendFirst, stallMs, &stopping, onSent](std::size_t offset, std::size_t length,
                                                             httplib::DataSink& sink) {
            if (offset < sendFirst) {
                const std::size_t n = std::min(length, sendFirst - offset);
                const bool written = sink.write(body->data() + offset, n);
                if (written && offset + n == body->size())
                    onSent();
                return written;
            }
            if (fault == Fault::Truncate)
                return false; // closes the connection short of the announced length
            if (fault == Fault::Stall && offset == sendFirst) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stallMs);
                while (std::chrono::steady_clock::now() < until && !stopping && sink.is_writable())
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (stopping)
                    return false;
            }
            const std::size_t n = std::min(length, body->size() - offset);
            const bool written = sink.write(body->data() + offset, n);
            if (written && offset + n == body->size())
                onSent();
            return written;
        });
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::cerr << "tovaro-sample-site: " << error << "\n";
        return 64;
    }
    auto catalog = LoadSiteCatalog(options.db, error);
    if (!catalog) {
        std::cerr << "tovaro-sample-site: " << error << "\n";
        return 2;
    }
    LineFile truth, serveLog;
    for (auto [file, path] : {std::pair{&truth, &options.truthPath}, std::pair{&serveLog, &options.serveLogPath}}) {
        if (!file->Open(*path)) {
            std::cerr << "tovaro-sample-site: cannot open " << *path << "\n";
            return 2;
        }
    }

    // Signals are taken by one thread with sigwait, so no handler runs inside the server's code.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const SiteModel model(std::move(*catalog), options.site);
    std::atomic<bool> stopping{false};
    std::atomic<bool> hugeServed{!options.hugePage};
    httplib::Server server;
    int port = options.port;
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        std::cerr << "tovaro-sample-site: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 2;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        const auto arrived = std::chrono::steady_clock::now();
        const std::string target = req.target.empty() ? req.path : req.target;
        std::size_t minBytes = 0;
        const std::string path = target.substr(0, target.find('?'));
        if (path.rfind("/jobdetail/", 0) == 0 && !hugeServed.exchange(true))
            minBytes = kHugePageBytes;
        Page page = model.Render(target, base, minBytes);
        const Fault fault = page.status == 200 ? model.DecideFault(page.path, options.faults) : Fault::None;
        truth.Append(TruthLine(page, fault, base));
        const auto logServed = [&serveLog, arrived, path] {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - arrived);
            serveLog.Append(std::to_string(us.count()) + " " + path);
        };
        switch (fault) {
        case Fault::Fail:
            res.status = 500;
            res.set_content(ServerErrorBody(), "text/html; charset=utf-8");
            logServed();
            return;
        case Fault::Reset:
            ResetConnection(port, req.remote_port);
            logServed();
            return;
        default:
            break;
        }
        res.status = page.status;
        Serve(res, std::make_shared<const std::string>(std::move(page.body)), fault, page.cutAt, options.stallMs,
              stopping, logServed);
    });

    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        stopping = true;
        server.stop();
    });

    std::cout << base << std::endl;
    server.listen_after_bind();
    if (!stopping) // the server ended by itself: release the waiting thread
        pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
