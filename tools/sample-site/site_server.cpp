#include "tools/sample-site/site_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tools/sample-site/error_pages.h"
#include "tools/sample-site/ground_truth.h"

namespace tovaro::sample_site {

namespace {

constexpr std::size_t kHugePageBytes = 50u * 1024u * 1024u;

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

// Streams `body`, or only its first `cutAt` bytes for a truncated one, or those bytes, a pause of
// `stallMs` and the rest for a stalled one. `onSent` runs once the last byte of the body has been
// handed to the socket.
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

SiteServer::SiteServer(const SiteModel& model, const CommandLine& options, LineFile& truth, LineFile& serveLog)
    : model_(model), options_(options), truth_(truth), serveLog_(serveLog),
      server_(std::make_unique<httplib::Server>()), hugeServed_(!options.hugePage)
{
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
}

SiteServer::~SiteServer() = default;

Result<std::string> SiteServer::Bind()
{
    int port = options_.port;
    if (port == 0)
        port = server_->bind_to_any_port("127.0.0.1");
    else if (!server_->bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0)
        return Fail("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
    port_ = port;
    base_ = "http://127.0.0.1:" + std::to_string(port);
    return base_;
}

void SiteServer::Listen() { server_->listen_after_bind(); }

void SiteServer::Stop()
{
    stopping_ = true;
    server_->stop();
}

void SiteServer::Answer(const httplib::Request& req, httplib::Response& res)
{
    const auto arrived = std::chrono::steady_clock::now();
    const std::string target = req.target.empty() ? req.path : req.target;
    const std::string path = target.substr(0, target.find('?'));
    std::size_t minBytes = 0;
    if (path.rfind("/jobdetail/", 0) == 0 && !hugeServed_.exchange(true))
        minBytes = kHugePageBytes;
    Page page = model_.Render(target, base_, minBytes);
    const Fault fault = page.status == 200 ? model_.DecideFault(page.path, options_.faults) : Fault::None;
    truth_.Append(TruthLine(page, fault, base_));
    const auto logServed = [&serveLog = serveLog_, arrived, path] {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - arrived);
        serveLog.Append(std::to_string(us.count()) + " " + path);
    };
    switch (fault) {
    case Fault::Fail:
        res.status = 500;
        res.set_content(ServerErrorBody(), "text/html; charset=utf-8");
        logServed();
        return;
    case Fault::Reset:
        ResetConnection(port_, req.remote_port);
        logServed();
        return;
    default:
        break;
    }
    res.status = page.status;
    Serve(res, std::make_shared<const std::string>(std::move(page.body)), fault, page.cutAt, options_.stallMs,
          stopping_, logServed);
}

} // namespace tovaro::sample_site
