#include "tools/sample-site/site_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include <zlib.h>

#include "tools/sample-site/error_pages.h"
#include "tools/sample-site/ground_truth.h"
#include "tools/sample-site/padded_body.h"

namespace tovaro::sample_site {

namespace {

constexpr std::size_t kHugePageBytes = 50u * 1024u * 1024u;
constexpr std::size_t kPieceBytes = 64u * 1024u; // a padded body goes to the socket in pieces of this size
constexpr const char* kHtml = "text/html; charset=utf-8";
// A connection stays open between requests this long and for this many requests: longer than the
// pause and the retry waits of a client, so that a run holds one connection.
constexpr time_t kKeepAliveSeconds = 10;
constexpr std::size_t kKeepAliveRequests = 1000000000;

// The server library's queue of accepted connections, which tells of each connection it is given.
class CountingQueue : public httplib::TaskQueue {
public:
    explicit CountingQueue(std::function<void()> onAccept)
        : pool_(CPPHTTPLIB_THREAD_POOL_COUNT), onAccept_(std::move(onAccept))
    {
    }
    void enqueue(std::function<void()> fn) override
    {
        onAccept_();
        pool_.enqueue(std::move(fn));
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::function<void()> onAccept_;
};

std::unique_ptr<httplib::Server> MakeServer(const CommandLine& options)
{
    if (options.tlsCertPath.empty())
        return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(options.tlsCertPath.c_str(), options.tlsKeyPath.c_str());
}

// Whether the request lists gzip among the codings it accepts.
bool AcceptsGzip(const httplib::Request& req)
{
    return req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

// `body` in gzip form, or nullopt when zlib fails.
std::optional<std::string> Gzip(const std::string& body)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out(deflateBound(&z, body.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (done != Z_STREAM_END)
        return std::nullopt;
    return out;
}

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
// `stallMs` and the rest for a stalled one. `trailer`, when there is one, follows the body's last
// byte on the connection unannounced (the server library writes what it is given). `onSent` runs
// once the last byte of the body has been handed to the socket.
void Serve(httplib::Response& res, const std::shared_ptr<const std::string>& body, Fault fault, std::size_t cutAt,
           int stallMs, const std::atomic<bool>& stopping, std::function<void()> onSent, std::string trailer = {})
{
    const std::size_t sendFirst = (fault == Fault::Truncate || fault == Fault::Stall) ? cutAt : body->size();
    const auto sent = [onSent, trailer = std::move(trailer)](httplib::DataSink& sink) {
        const bool written = trailer.empty() || sink.write(trailer.data(), trailer.size());
        onSent();
        return written;
    };
    res.set_content_provider(body->size(), kHtml,
                             [body, fault, sendFirst, stallMs, &stopping, sent](std::size_t offset, std::size_t length,
                                                                                httplib::DataSink& sink) {
                                 if (offset < sendFirst) {
                                     const std::size_t n = std::min(length, sendFirst - offset);
                                     const bool written = sink.write(body->data() + offset, n);
                                     if (written && offset + n == body->size())
                                         return sent(sink);
                                     return written;
                                 }
                                 if (fault == Fault::Truncate)
                                     return false; // closes the connection short of the announced length
                                 if (fault == Fault::Stall && offset == sendFirst) {
                                     const auto until = std::chrono::steady_clock::now() +
                                                        std::chrono::milliseconds(stallMs);
                                     while (std::chrono::steady_clock::now() < until && !stopping && sink.is_writable())
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     if (stopping)
                                         return false;
                                 }
                                 const std::size_t n = std::min(length, body->size() - offset);
                                 const bool written = sink.write(body->data() + offset, n);
                                 if (written && offset + n == body->size())
                                     return sent(sink);
                                 return written;
                             });
}

// A whole HTTP/1.1 response as bytes on the wire: a page (HTML) with its length, kept alive.
std::string RawResponse(int status, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") + "\r\nContent-Type: " + kHtml +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: Keep-Alive\r\n\r\n" + body;
}

// `path` with its posting number one higher: another posting of the same kind.
std::string AnotherPosting(const std::string& path)
{
    const std::size_t end = path.find_last_of("0123456789");
    if (end == std::string::npos)
        return path;
    std::string other = path;
    std::size_t at = end + 1;
    while (at-- > 0 && other[at] == '9')
        other[at] = '0';
    if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(other[at])))
        other.insert(at + 1, "1");
    else
        ++other[at];
    return other;
}

// Streams a padded body piece by piece: to its end (then `onSent` runs), or, for one without end,
// until the client stops reading or the server stops.
void ServePadded(httplib::Response& res, const std::shared_ptr<const PaddedBody>& body,
                 const std::atomic<bool>& stopping, const std::function<void()>& onSent)
{
    const auto provide = [body, &stopping, onSent](std::size_t offset, std::size_t most, httplib::DataSink& sink) {
        if (stopping)
            return false;
        std::string piece;
        body->Read(offset, std::min(most, kPieceBytes), piece);
        if (!sink.write(piece.data(), piece.size()))
            return false;
        if (body->Size() && offset + piece.size() == *body->Size())
            onSent();
        return true;
    };
    if (const auto size = body->Size())
        res.set_content_provider(static_cast<std::size_t>(*size), kHtml, provide);
    else
        res.set_chunked_content_provider(kHtml, [provide](std::size_t offset, httplib::DataSink& sink) {
            return provide(offset, kPieceBytes, sink);
        });
}

// The answers that carry no page: 500, 503 (busy), 302 (redirect to another host), a path's own
// error status and a maintenance page.
void AnswerWithoutPage(httplib::Response& res, Fault fault, const std::string& target, const CommandLine& options)
{
    if (fault == Fault::Status) {
        res.status = StatusOf(target.substr(0, target.find('?')), options.faults);
        res.set_content("<!DOCTYPE html>\n<html><body><p>HTTP " + std::to_string(res.status) + "</p></body></html>\n",
                        kHtml);
        return;
    }
    if (fault == Fault::Redirect) {
        res.status = 302;
        res.set_header("Location", "http://" + options.redirectHost + target);
        res.set_content("<!DOCTYPE html>\n<html><body><p>302 Found</p></body></html>\n", kHtml);
        return;
    }
    if (fault == Fault::Maintenance) {
        res.status = 200;
        res.set_content(MaintenanceBody(), kHtml);
        return;
    }
    res.status = fault == Fault::Busy ? 503 : 500;
    if (fault == Fault::Busy && options.retryAfterSeconds >= 0)
        res.set_header("Retry-After", std::to_string(options.retryAfterSeconds));
    res.set_content(ServerErrorBody(), kHtml);
}

// The body of a big or endless page, padded in its head.
std::shared_ptr<const PaddedBody> PadBody(const Page& page, Fault fault, const CommandLine& options)
{
    if (fault == Fault::Endless)
        return std::make_shared<const PaddedBody>(page, std::nullopt);
    return std::make_shared<const PaddedBody>(page, PaddingFor(page.body.size(), options.bigBytes));
}

} // namespace

SiteServer::SiteServer(const SiteModel& model, const CommandLine& options, SiteLogs& logs)
    : model_(model), options_(options), logs_(logs), faults_(options.site.seed, options.faults),
      server_(MakeServer(options)), started_(std::chrono::steady_clock::now()), hugeServed_(!options.hugePage)
{
    server_->new_task_queue = [this] { return new CountingQueue([this] { NoteConnection(); }); };
    server_->set_keep_alive_timeout(kKeepAliveSeconds);
    server_->set_keep_alive_max_count(kKeepAliveRequests);
    // A page leaves in several writes (the head, then the body piece by piece); with Nagle's rule the
    // body would wait for the client's delayed acknowledgement, some 40 ms a page.
    server_->set_tcp_nodelay(true);
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
}

SiteServer::~SiteServer() = default;

Result<std::string> SiteServer::Bind()
{
    if (!server_->is_valid())
        return Fail("cannot read the certificate " + options_.tlsCertPath + " or its key " + options_.tlsKeyPath);
    int port = options_.port;
    if (port == 0)
        port = server_->bind_to_any_port("127.0.0.1");
    else if (!server_->bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0)
        return Fail("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
    port_ = port;
    base_ = (options_.tlsCertPath.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port);
    return base_;
}

void SiteServer::Listen()
{
    server_->listen_after_bind();
}

void SiteServer::Stop()
{
    stopping_ = true;
    server_->stop();
}

void SiteServer::NoteConnection()
{
    const long long number = ++connections_;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
    logs_.connectionLog.Append(std::to_string(us.count()) + " " + std::to_string(number));
}

void SiteServer::Die(const httplib::Request& req)
{
    // The listener goes first: a client that tries again at once after the reset must be refused.
    if (!dead_.exchange(true))
        server_->stop();
    ResetConnection(port_, req.remote_port);
}

void SiteServer::Answer(const httplib::Request& req, httplib::Response& res)
{
    using std::chrono::duration_cast, std::chrono::microseconds;
    const auto arrived = std::chrono::steady_clock::now();
    const std::string target = req.target.empty() ? req.path : req.target;
    const std::string path = target.substr(0, target.find('?'));
    logs_.requestLog.Append(std::to_string(duration_cast<microseconds>(arrived - started_).count()) + " " + path);
    std::size_t minBytes = 0;
    if (path.rfind("/jobdetail/", 0) == 0 && !hugeServed_.exchange(true))
        minBytes = kHugePageBytes;
    Page page = model_.Render(target, base_, minBytes);
    const Fault fault = faults_.Next(page.path, page.status == 200);
    const auto padded = fault == Fault::Big || fault == Fault::Endless ? PadBody(page, fault, options_) : nullptr;
    logs_.truth.Append(TruthLine(page, fault, base_, padded ? padded->Size().value_or(UINT64_MAX) : page.body.size()));
    const auto logServed = [&serveLog = logs_.serveLog, arrived, path] {
        const auto us = duration_cast<microseconds>(std::chrono::steady_clock::now() - arrived);
        serveLog.Append(std::to_string(us.count()) + " " + path);
    };
    switch (fault) {
    case Fault::Dead:
        Die(req);
        return;
    case Fault::Reset:
        ResetConnection(port_, req.remote_port);
        logServed();
        return;
    case Fault::Fail:
    case Fault::Busy:
    case Fault::Redirect:
    case Fault::Status:
    case Fault::Maintenance:
        AnswerWithoutPage(res, fault, target, options_);
        logServed();
        return;
    case Fault::Big:
    case Fault::Endless:
        res.status = page.status;
        ServePadded(res, padded, stopping_, logServed);
        return;
    default:
        break;
    }
    res.status = page.status;
    const bool gzip = fault == Fault::CutGzip || fault == Fault::UnaskedGzip ||
                      ((fault == Fault::None || fault == Fault::Twice || fault == Fault::Extra) && AcceptsGzip(req));
    if (gzip) {
        if (auto packed = Gzip(page.body)) {
            res.set_header("Content-Encoding", "gzip");
            page.body = std::move(*packed);
            if (fault == Fault::CutGzip)
                page.body.resize(page.body.size() / 2);
        }
    }
    std::string trailer;
    if (fault == Fault::Twice) {
        std::string raw = RawResponse(page.status, page.body);
        if (gzip)
            raw.insert(raw.find("\r\n") + 2, "Content-Encoding: gzip\r\n");
        trailer = std::move(raw);
    } else if (fault == Fault::Extra) {
        trailer = RawResponse(200, model_.Render(AnotherPosting(target), base_, 0).body);
    }
    Serve(res, std::make_shared<const std::string>(std::move(page.body)), fault, page.cutAt, options_.stallMs,
          stopping_, logServed, std::move(trailer));
}

} // namespace tovaro::sample_site
