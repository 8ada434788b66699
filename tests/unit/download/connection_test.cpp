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

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovaro {
namespace {

using namespace std::chrono_literals;

// A site on 127.0.0.1 that reads requests off its sockets byte for byte and answers each with what
// `answer` makes of it. It keeps every connection open unless `closeAfter` requests were made on it.
class RawSite {
public:
    using Answer = std::function<std::string(const std::string& request)>;

    explicit RawSite(Answer answer, int closeAfter = 0) : answer_(std::move(answer)), closeAfter_(closeAfter)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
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
            if (::send(c.fd, response.data(), response.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(response.size()))
                return false;
            if (++c.served == closeAfter_)
                return false;
        }
        return true;
    }

    Answer answer_;
    int closeAfter_;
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

std::string Gzip(const std::string& data)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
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

} // namespace
} // namespace tovaro
