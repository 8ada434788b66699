// The transfer as the site sees it: the bytes of each request, the TCP connections a Downloader
// opens, and compressed bodies.

#include "common/download.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovaro {
namespace {

using namespace std::chrono_literals;

// Splits an answer: what follows goes out 50 ms later, in a send of its own.
constexpr std::string_view kLater = "<later>";

// A site on a loopback address (127.0.0.1 unless told) that reads requests off its sockets byte for
// byte and answers each with what `answer` makes of it. It keeps every connection open unless
// `closeAfter` requests were made on it.
class RawSite {
public:
    using Answer = std::function<std::string(const std::string& request)>;

    explicit RawSite(Answer answer, int closeAfter = 0, const char* address = "127.0.0.1")
        : answer_(std::move(answer)), closeAfter_(closeAfter), address_(address)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &addr.sin_addr);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawSite()
    {
        stop_ = true;
        thread_.join();
        for (const Connection& c : connections_)
            ::close(c.fd);
        ::close(listener_);
    }

    std::string Url(const std::string& path) const { return "http://" + address_ + ":" + std::to_string(port_) + path; }
    int Port() const { return port_; }
    int Accepted() const { return accepted_; }
    std::vector<std::string> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    struct Connection {
        int fd;
        std::string pending;
        int served = 0;
    };

    void Serve()
    {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Connection& c : connections_)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                connections_.push_back({::accept(listener_, nullptr, nullptr), {}});
                ++accepted_;
            }
            for (std::size_t i = fds.size() - 1; i > 0; --i)
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    if (!Read(connections_[i - 1])) {
                        ::close(connections_[i - 1].fd);
                        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i - 1));
                    }
        }
    }

    // False once the connection is to be closed.
    bool Read(Connection& c)
    {
        char buffer[4096];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        c.pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = c.pending.find("\r\n\r\n")) != std::string::npos;) {
            const std::string request = c.pending.substr(0, end + 4);
            c.pending.erase(0, end + 4);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const std::string response = answer_(request);
            for (std::size_t at = 0; at <= response.size();) {
                const std::size_t later = std::min(response.find(kLater, at), response.size());
                if (at > 0)
                    std::this_thread::sleep_for(50ms);
                const std::string piece = response.substr(at, later - at);
                if (::send(c.fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size()))
                    return false;
                at = later + kLater.size();
            }
            if (++c.served == closeAfter_)
                return false;
        }
        return true;
    }

    Answer answer_;
    int closeAfter_;
    std::string address_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<Connection> connections_; // the server thread's own
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

std::string Response(const std::string& body, const std::string& extraHeaders = {})
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extraHeaders + "\r\n" + body;
}

// `data` deflated in the form `windowBits` selects (zlib's deflateInit2: 15 + 16 gzip, -15 raw).
std::string Deflated(const std::string& data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Gzip(const std::string& data)
{
    return Deflated(data, 15 + 16);
}

// The request as the site receives it, for a path on this port.
std::string ExpectedRequest(const std::string& path, int port, const std::string& acceptEncoding)
{
    return "GET " + path + " HTTP/1.1\r\n" + "Host: 127.0.0.1:" + std::to_string(port) + "\r\n" +
           "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:73.0) Gecko/20100101 Firefox/73.0\r\n" +
           "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n" +
           "Accept-Language: ja,en-US;q=0.7,en;q=0.3\r\n" + "Accept-Encoding: " + acceptEncoding + "\r\n" +
           "Connection: keep-alive\r\n\r\n";
}

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest() { downloader_.SetPause(0ms); }

    Downloader downloader_;
    std::atomic<bool> noStop_{false};
    std::string page_;
};

// Every request of a run goes out on one connection, each byte for byte the fixed request; with
// compression only the Accept-Encoding line differs.
TEST_F(ConnectionTest, OneConnectionCarriesEveryRequestByteForByte)
{
    for (const bool compressed : {false, true}) {
        RawSite site([](const std::string&) { return Response("<html>page</html>"); });
        downloader_.SetCompressed(compressed);
        const std::vector<std::string> paths{"/a", "/jobdetail/1/", "/search?x=1", "/a"};
        for (const std::string& path : paths) {
            const DownloadResult result = downloader_.DownloadPage(site.Url(path), noStop_, page_);
            ASSERT_TRUE(result.complete) << result.error;
            EXPECT_EQ(page_, "<html>page</html>");
        }
        EXPECT_EQ(site.Accepted(), 1) << "compressed: " << compressed;
        const std::vector<std::string> requests = site.Requests();
        ASSERT_EQ(requests.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(requests[i], ExpectedRequest(paths[i], site.Port(), compressed ? "gzip, deflate" : "none"));
    }
}

// A connection the site closes after its answer, or that dies while kept, is opened again unseen.
TEST_F(ConnectionTest, ConnectionClosedBySiteIsOpenedAgain)
{
    RawSite site([](const std::string&) { return Response("ok"); }, 2);
    for (int i = 0; i < 5; ++i) {
        const DownloadResult result = downloader_.DownloadPage(site.Url("/p"), noStop_, page_);
        ASSERT_TRUE(result.complete) << i << ": " << result.error;
        EXPECT_EQ(page_, "ok");
    }
    EXPECT_EQ(site.Accepted(), 3);
    EXPECT_EQ(site.Requests().size(), 5u) << "no request is sent twice";
}

TEST_F(ConnectionTest, CompressedBodyIsDecodedAndBoundByItsDecodedSize)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "<p>求人 " + std::to_string(i) + "</p>\n";
    const std::string bomb = Gzip(std::string(40u << 20, 'a')); // 40 MiB from about 40 KB
    RawSite site([&](const std::string& request) {
        const bool gzip = request.find("Accept-Encoding: gzip") != std::string::npos;
        if (request.starts_with("GET /bomb"))
            return Response(bomb, "Content-Encoding: gzip\r\n");
        return gzip ? Response(Gzip(text), "Content-Encoding: gzip\r\n") : Response(text);
    });
    downloader_.SetCompressed(true);
    ASSERT_TRUE(downloader_.Compressed());
    DownloadResult result = downloader_.DownloadPage(site.Url("/page"), noStop_, page_);
    ASSERT_TRUE(result.complete) << result.error;
    EXPECT_EQ(page_, text);

    result = downloader_.DownloadPage(site.Url("/bomb"), noStop_, page_);
    EXPECT_TRUE(result.tooLarge);
    EXPECT_EQ(result.error, "too large");
    EXPECT_EQ(page_.size(), 32u << 20) << "the bound holds for the decoded body";

    downloader_.SetCompressed(false);
    result = downloader_.DownloadPage(site.Url("/page"), noStop_, page_);
    ASSERT_TRUE(result.complete) << result.error;
    EXPECT_EQ(page_, text);
}

// Over https the connection, and with it the TLS session, lasts from download to download; the
// site's certificate is trusted because the test names it.
TEST_F(ConnectionTest, HttpsKeepsOneConnectionWithATrustedCertificate)
{
    httplib::SSLServer tls(DOWNLOAD_CERT_DIR "/selfsigned.crt", DOWNLOAD_CERT_DIR "/selfsigned.key");
    ASSERT_TRUE(tls.is_valid());
    std::mutex mutex;
    std::vector<int> ports;
    tls.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        ports.push_back(req.remote_port);
        res.set_content("secret", "text/html");
    });
    const int port = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { tls.listen_after_bind(); });
    while (!tls.is_running())
        std::this_thread::sleep_for(1ms);

    downloader_.SetCertificateAuthorities(DOWNLOAD_CERT_DIR "/selfsigned.crt");
    for (int i = 0; i < 3; ++i) {
        const DownloadResult result = downloader_.DownloadPage("https://127.0.0.1:" + std::to_string(port) + "/page",
                                                               noStop_, page_);
        EXPECT_TRUE(result.complete) << result.error;
        EXPECT_EQ(page_, "secret");
    }
    downloader_.SetCertificateAuthorities({}); // closes the connection, so that the server can stop
    tls.stop();
    thread.join();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(ports[2], ports[0]);
}

// Raw deflate: what some servers send for "deflate", without the zlib header.
std::string RawDeflate(const std::string& data)
{
    return Deflated(data, -15);
}

// A body is decoded by what the response says, asked for or not; a stream that never reached its
// end, a body that is not what its coding says, or a coding that cannot be decoded is a failed page.
TEST_F(ConnectionTest, CompressedBodyIsReadWholeOrFails)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "<p>求人 " + std::to_string(i) + "</p>\n";
    const std::string gzip = Gzip(text);
    std::string zlib(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf zlibSize = static_cast<uLongf>(zlib.size());
    compress(reinterpret_cast<Bytef*>(zlib.data()), &zlibSize, reinterpret_cast<const Bytef*>(text.data()),
             static_cast<uLong>(text.size()));
    zlib.resize(zlibSize);
    struct Case {
        const char* name;
        std::string coding, body;
        bool compressed; // the request asked for gzip and deflate
        bool complete;
        std::string page, error; // the page read whole, or what the failure says
    };
    const std::string half = text.substr(0, text.size() / 2);
    const Case cases[] = {
        {"gzip asked for", "gzip", gzip, true, true, text, ""},
        {"gzip sent unasked", "gzip", gzip, false, true, text, ""},
        {"x-gzip", "x-gzip", gzip, false, true, text, ""},
        {"two gzip members", "gzip", Gzip(half) + Gzip(text.substr(half.size())), true, true, text, ""},
        {"zlib deflate", "deflate", zlib, true, true, text, ""},
        {"raw deflate", "deflate", RawDeflate(text), true, true, text, ""},
        {"identity", "identity", text, true, true, text, ""},
        {"gzip cut short", "gzip", gzip.substr(0, gzip.size() / 2), true, false, "", "compressed data was cut short"},
        {"gzip cut before its trailer", "gzip", gzip.substr(0, gzip.size() - 4), true, false, "",
         "compressed data was cut short"},
        {"plain text labelled gzip", "gzip", text, true, false, "", "compressed data is damaged"},
        {"bytes after a gzip member", "gzip", gzip + "trailing", true, false, "", "compressed data is damaged"},
        {"a coding not decoded", "br", "\x1b\x03", true, false, "", "cannot be decoded: br"},
    };
    for (const Case& c : cases) {
        RawSite site([&](const std::string&) { return Response(c.body, "Content-Encoding: " + c.coding + "\r\n"); });
        downloader_.SetCompressed(c.compressed);
        const DownloadResult result = downloader_.DownloadPage(site.Url("/page"), noStop_, page_);
        EXPECT_EQ(result.complete, c.complete) << c.name << ": " << result.error;
        EXPECT_EQ(result.httpStatus, 200) << c.name;
        if (c.complete) {
            EXPECT_EQ(page_, c.page) << c.name;
        } else {
            EXPECT_NE(result.error.find(c.error), std::string::npos) << c.name << ": " << result.error;
        }
    }
}

// A kept connection with bytes waiting that nobody asked for (a response sent twice, bytes after a
// response's end) is out of step: it is closed and the next page comes on a new connection.
TEST_F(ConnectionTest, ConnectionWithUnrequestedBytesIsNotUsedAgain)
{
    struct Case {
        const char* name;
        std::string extra; // sent on the connection after the first page's response
    };
    const Case cases[] = {
        {"a response sent twice, later", std::string(kLater) + Response("page /first")},
        {"a response sent twice, at once", Response("page /first")},
        {"bytes after the Content-Length", "more"},
        {"bytes after the Content-Length, later", std::string(kLater) + "more"},
    };
    for (const Case& c : cases) {
        RawSite site([&](const std::string& request) {
            const std::string path = request.substr(4, request.find(' ', 4) - 4);
            return Response("page " + path) + (path == "/first" ? c.extra : "");
        });
        ASSERT_TRUE(downloader_.DownloadPage(site.Url("/first"), noStop_, page_).complete);
        EXPECT_EQ(page_, "page /first");
        std::this_thread::sleep_for(150ms); // the pause, in which the unasked bytes arrive
        for (const char* path : {"/second", "/third"}) {
            const DownloadResult result = downloader_.DownloadPage(site.Url(path), noStop_, page_);
            ASSERT_TRUE(result.complete) << c.name << ": " << result.error;
            EXPECT_EQ(page_, std::string("page ") + path) << c.name;
        }
        EXPECT_EQ(site.Accepted(), 2) << c.name << ": one new connection, kept again while in step";
    }
}

// A redirect loop costs at most 6 requests a download: the address and 5 redirects.
TEST_F(ConnectionTest, FollowsAtMostFiveRedirects)
{
    RawSite site([](const std::string& request) {
        const int hop = std::atoi(request.c_str() + 5);
        return "HTTP/1.1 302 Found\r\nLocation: /" + std::to_string(hop + 1) + "\r\nContent-Length: 0\r\n\r\n";
    });
    DownloadResult result = downloader_.DownloadPage(site.Url("/0"), noStop_, page_);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(site.Requests().size(), 6u);

    RawSite five([](const std::string& request) {
        const int hop = std::atoi(request.c_str() + 5);
        if (hop == 5)
            return Response("arrived");
        return "HTTP/1.1 302 Found\r\nLocation: /" + std::to_string(hop + 1) + "\r\nContent-Length: 0\r\n\r\n";
    });
    result = downloader_.DownloadPage(five.Url("/0"), noStop_, page_);
    EXPECT_TRUE(result.complete) << result.error;
    EXPECT_EQ(page_, "arrived");
}

// Sets an environment variable for a test's life.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// http_proxy carries every download to a host that is not loopback; every loopback form goes
// direct, and so do the hosts that no_proxy names.
TEST_F(ConnectionTest, EnvironmentProxyCarriesAllButLoopbackAndNoProxyHosts)
{
    RawSite proxy(
        [](const std::string& request) { return Response("via proxy: " + request.substr(0, request.find('\r'))); });
    RawSite site([](const std::string&) { return Response("direct"); });
    RawSite second([](const std::string&) { return Response("direct"); }, 0, "127.0.0.2");
    const ScopedEnv http("http_proxy", proxy.Url(""));
    const ScopedEnv none("no_proxy", "intra.test");
    Downloader downloader;
    downloader.SetPause(0ms);
    const std::string port = std::to_string(site.Port());
    struct Case {
        std::string url, page;
    };
    const Case cases[] = {
        {"http://tovaro.test/list", "via proxy: GET http://tovaro.test/list HTTP/1.1"},
        {"http://127.0.0.1:" + port + "/", "direct"},
        {"http://localhost:" + port + "/", "direct"},
        {"http://[::ffff:127.0.0.1]:" + port + "/", "direct"},
        {second.Url("/"), "direct"},
        {"http://intra.test:" + port + "/", ""}, // direct: the name does not resolve
    };
    for (const Case& c : cases) {
        const DownloadResult result = downloader.DownloadPage(c.url, noStop_, page_);
        EXPECT_EQ(page_, c.page) << c.url << ": " << result.error;
        EXPECT_EQ(downloader.ProxyFor(c.url), c.page.starts_with("via") ? proxy.Url("") : "") << c.url;
    }
}

} // namespace
} // namespace tovaro
