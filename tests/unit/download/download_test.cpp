#include "common/download.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace tovaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A port on which nothing listens: bound once, then released.
int UnusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Serves `server` on a thread; returns once it accepts, so that stop() cannot come too early.
std::thread StartServing(httplib::Server& server)
{
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(1ms);
    return thread;
}

// A small site on 127.0.0.1 with the pages the tests need.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {

        server_.Get("/headers", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            received_ = req.headers;
            res.set_content("ok", "text/html");
        });
        server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>page</html>\r\n", "text/html");
        });
        server_.Get("/body", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "application/octet-stream");
        });
        server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1].str());
            res.set_content("<html>error " + std::to_string(res.status) + "</html>", "text/html");
        });
        server_.Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=abc123; Path=/");
            res.set_redirect("/cookie");
            res.set_content("moved", "text/html");
        });
        server_.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
        });
        server_.Get("/to-ftp",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/file"); });
        server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "text/html",
                                     [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write("<html>part", 10);
                                             stalling_ = true;
                                         }
                                         while (!release_)
                                             std::this_thread::sleep_for(10ms);
                                         return false;
                                     });
        });
        server_.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_header("Retry-After", "7");
            res.set_content("busy", "text/html");
        });
        server_.Get("/away", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://tovaro.invalid/page");
        });
        server_.Get("/away-no-scheme",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("//tovaro.invalid/page"); });
        server_.Get("/short", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100, "text/html", [](std::size_t, std::size_t, httplib::DataSink& sink) {
                sink.write("<html>cut", 9);
                return false; // the connection closes 91 bytes short
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = StartServing(server_);
    }

    void TearDown() override
    {
        release_ = true;
        server_.stop();
        thread_.join();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::string page_; // the downloaded body
    std::atomic<bool> noStop_{false};
    std::atomic<bool> release_{false};
    std::atomic<bool> stalling_{false}; // /stall has sent its first part and holds back the rest
    std::mutex mutex_;
    httplib::Headers received_;
    std::string body_;
};

TEST_F(DownloadTest, SendsExactlyTheUserAgentAndTheFourHeaderLines)
{
    Downloader downloader;
    const DownloadResult result = downloader.DownloadPage(Url("/headers"), noStop_, page_);
    ASSERT_TRUE(result.complete) << result.error;

    std::lock_guard lock(mutex_);
    // clang-format off
    const httplib::Headers expected = {
        {"Host", "127.0.0.1:" + std::to_string(port_)},
        {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:73.0) Gecko/20100101 Firefox/73.0"},
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"},
        {"Accept-Language", "ja,en-US;q=0.7,en;q=0.3"},
        {"Accept-Encoding", "none"},
        {"Connection", "keep-alive"},
    };
    // clang-format on
    httplib::Headers got = received_;
    got.erase("REMOTE_ADDR"); // added by the test server, not sent on the wire
    got.erase("REMOTE_PORT");
    got.erase("LOCAL_ADDR");
    got.erase("LOCAL_PORT");
    EXPECT_EQ(got, expected);
}

TEST_F(DownloadTest, StoresThePageAndReportsTheStatus)
{
    Downloader downloader;
    const DownloadResult result = downloader.DownloadPage(Url("/page"), noStop_, page_);
    EXPECT_TRUE(result.reachedSite);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(page_, "<html>page</html>\r\n");
}

TEST_F(DownloadTest, StoresErrorPagesLikeAnyPage)
{
    Downloader downloader;
    downloader.SetPause(0ms);
    for (int status : {404, 500}) {
        const DownloadResult result = downloader.DownloadPage(Url("/status/" + std::to_string(status)), noStop_, page_);
        EXPECT_TRUE(result.reachedSite);
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(result.httpStatus, status);
        EXPECT_EQ(page_, "<html>error " + std::to_string(status) + "</html>");
    }
}

// Each 1000-byte chunk, counted from the start of the body, is written up to its first NUL.
// 30 chunks cross the sizes in which the network delivers the body.
TEST_F(DownloadTest, WritesEachThousandByteChunkUpToItsFirstNul)
{
    std::string expected;
    for (int k = 0; k < 30; ++k) {
        std::string chunk(1000, static_cast<char>('A' + k % 26));
        if (k % 3 == 0) {
            const std::size_t nul = (static_cast<std::size_t>(k) * 337) % 1000; // k = 0 puts it first
            chunk[nul] = '\0';
            if (nul + 1 < chunk.size())
                chunk[nul + 1] = '\0'; // a second NUL changes nothing
            expected += chunk.substr(0, nul);
        } else {
            expected += chunk;
        }
        body_ += chunk;
    }
    body_ += std::string("tail\0rest", 9); // a short last chunk
    expected += "tail";

    Downloader downloader;
    const DownloadResult result = downloader.DownloadPage(Url("/body"), noStop_, page_);
    ASSERT_TRUE(result.complete) << result.error;
    EXPECT_EQ(page_, expected);
}

TEST_F(DownloadTest, EmptyBodyGivesAnEmptyFile)
{
    page_ = "old page";
    Downloader downloader;
    const DownloadResult result = downloader.DownloadPage(Url("/body"), noStop_, page_);
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(page_.empty());
}

TEST_F(DownloadTest, ReplacesALongerOldFile)
{
    page_ = std::string(5000, 'x');
    Downloader downloader;
    downloader.DownloadPage(Url("/page"), noStop_, page_);
    EXPECT_EQ(page_, "<html>page</html>\r\n");
}

TEST_F(DownloadTest, UnreachableSiteLeavesNoPage)
{
    page_ = "previous page";
    Downloader downloader;
    const std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/page";
    const DownloadResult result = downloader.DownloadPage(url, noStop_, page_);
    EXPECT_FALSE(result.reachedSite);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.httpStatus, 0);
    EXPECT_NE(result.error, "");
    EXPECT_EQ(result.failure, DownloadFailure::Refused);
    EXPECT_TRUE(page_.empty());
}

// A certificate the trust store refuses is named by the check that refused it and the host, and is
// final: not retried.
TEST_F(DownloadTest, RefusedCertificateIsNamedAndLeavesNoPage)
{
    struct Case {
        const char* host; // the server listens there; the certificate is for 127.0.0.1 and localhost
        bool trusted;     // its certificate is named as the authority
        CertificateCheck check;
    };
    const Case cases[] = {
        {"127.0.0.1", false, CertificateCheck::UnknownAuthority},
        {"127.0.0.2", true, CertificateCheck::WrongHost},
    };
    for (const Case& c : cases) {
        httplib::SSLServer tls(DOWNLOAD_CERT_DIR "/selfsigned.crt", DOWNLOAD_CERT_DIR "/selfsigned.key");
        ASSERT_TRUE(tls.is_valid());
        tls.Get("/page",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/html"); });
        const int port = tls.bind_to_any_port(c.host);
        ASSERT_GT(port, 0);
        std::thread thread = StartServing(tls);

        page_ = "previous page";
        Downloader downloader;
        if (c.trusted)
            downloader.SetCertificateAuthorities(DOWNLOAD_CERT_DIR "/selfsigned.crt");
        const DownloadResult result = downloader.DownloadPage(std::string("https://") + c.host + ":" +
                                                                  std::to_string(port) + "/page",
                                                              noStop_, page_);
        downloader.DropConnection();
        tls.stop();
        thread.join();
        EXPECT_FALSE(result.reachedSite) << c.host;
        EXPECT_FALSE(result.complete);
        EXPECT_EQ(result.failure, DownloadFailure::Certificate);
        EXPECT_EQ(result.certificate, c.check) << result.error;
        EXPECT_EQ(result.host, c.host);
        EXPECT_NE(result.error.find(std::string("certificate refused: ")), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(c.host), std::string::npos) << result.error;
        EXPECT_TRUE(page_.empty());
    }
}

// --ca-file is taken only when it can serve: a readable regular file with a PEM certificate.
TEST(CheckCertificateAuthorities, RefusesWhatHoldsNoCertificate)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tovaro-ca-check";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "empty.pem").close();
    std::ofstream(dir / "key.pem") << "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n";
    struct Case {
        std::string file, reason;
    };
    const Case cases[] = {
        {DOWNLOAD_CERT_DIR "/selfsigned.crt", ""},
        {(dir / "missing.pem").string(), "does not exist"},
        {(dir / "empty.pem").string(), "is empty"},
        {dir.string(), "is a folder"},
        {(dir / "key.pem").string(), "no certificate in PEM form"},
    };
    for (const Case& c : cases) {
        const Status usable = CheckCertificateAuthorities(c.file);
        EXPECT_EQ(usable.Ok(), c.reason.empty()) << c.file;
        if (!usable) {
            EXPECT_NE(usable.Error().find(c.reason), std::string::npos) << usable.Error();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST_F(DownloadTest, FollowsRedirectsAndSendsTheSiteCookieBack)
{
    Downloader downloader;
    downloader.SetPause(0ms);
    const DownloadResult result = downloader.DownloadPage(Url("/login"), noStop_, page_);
    EXPECT_TRUE(result.complete) << result.error;
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(page_, "cookie=sid=abc123"); // the redirect's own body is not stored

    downloader.DownloadPage(Url("/cookie"), noStop_, page_);
    EXPECT_EQ(page_, "cookie=sid=abc123") << "cookies last for the Downloader's life";

    Downloader fresh;
    fresh.DownloadPage(Url("/cookie"), noStop_, page_);
    EXPECT_EQ(page_, "cookie=") << "cookies live in memory only";
}

TEST_F(DownloadTest, RefusesARedirectToAnotherScheme)
{
    Downloader downloader;
    const DownloadResult result = downloader.DownloadPage(Url("/to-ftp"), noStop_, page_);
    EXPECT_TRUE(result.reachedSite);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.error, "");
}

TEST_F(DownloadTest, StopRequestDoesNotCutANormalPageShort)
{
    std::atomic<bool> stop{true};
    Downloader downloader;
    const DownloadResult result = downloader.DownloadPage(Url("/page"), stop, page_);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(page_, "<html>page</html>\r\n");
}

TEST_F(DownloadTest, StalledTransferIsAbandonedAfterTheStopGrace)
{
    std::atomic<bool> stop{false};
    Clock::time_point stoppedAt;
    std::thread stopper([&] {
        while (!stalling_)
            std::this_thread::sleep_for(1ms);
        stoppedAt = Clock::now();
        stop = true;
    });
    Downloader downloader;
    const DownloadResult result = downloader.DownloadPage(Url("/stall"), stop, page_);
    stopper.join();
    // The page stalls until the test ends: the download returning at all is the abort.
    EXPECT_GE(SecondsSince(stoppedAt), 4.5);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.reachedSite);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.error, "");
    EXPECT_EQ(page_, "<html>part") << "what arrived before the abort stays";
}

TEST_F(DownloadTest, StalledTransferIsAbandonedAtTheOverallCap)
{
    DownloadLimits limits;
    limits.totalTimeout = 1500ms;
    Downloader downloader(limits);
    const auto start = Clock::now();
    const DownloadResult result = downloader.DownloadPage(Url("/stall"), noStop_, page_);
    EXPECT_GE(SecondsSince(start), 1.4);
    EXPECT_TRUE(result.reachedSite);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.error.find("Timeout"), std::string::npos) << result.error;
}

// The pause runs from the end of the download, so that work done since then is inside it; it is
// waited out once, and the next download waits for what is left of it even when the caller did not.
TEST_F(DownloadTest, PauseRunsFromTheEndOfTheDownload)
{
    Downloader downloader;
    EXPECT_LE(downloader.PauseEnds(), Clock::now()) << "nothing downloaded yet: no wait";
    downloader.SetPause(400ms);
    const auto before = Clock::now();
    ASSERT_TRUE(downloader.DownloadPage(Url("/page"), noStop_, page_).complete);
    const auto after = Clock::now();
    EXPECT_GE(downloader.PauseEnds(), before + 400ms);
    EXPECT_LE(downloader.PauseEnds(), after + 400ms) << "counted from the download's end, not the wait's start";
    downloader.PauseAfterDownload(noStop_);
    EXPECT_GE(Clock::now(), downloader.PauseEnds()) << "waited out: a further call has nothing left to wait";

    ASSERT_TRUE(downloader.DownloadPage(Url("/page"), noStop_, page_).complete);
    const auto ends = downloader.PauseEnds();
    ASSERT_TRUE(downloader.DownloadPage(Url("/page"), noStop_, page_).complete);
    EXPECT_GE(downloader.PauseEnds(), ends + 400ms);
    EXPECT_GE(Clock::now(), ends) << "the next download waits out the pause";
}

// A stop request during the pause ends it: the wait returns while the pause still runs.
TEST_F(DownloadTest, PauseEndsEarlyOnAStopRequest)
{
    std::atomic<bool> stop{false};
    Downloader downloader;
    downloader.SetPause(5000ms);
    ASSERT_TRUE(downloader.DownloadPage(Url("/page"), stop, page_).complete);
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop = true;
    });
    downloader.PauseAfterDownload(stop);
    const auto returned = Clock::now();
    stopper.join();
    EXPECT_TRUE(stop);
    EXPECT_LT(returned, downloader.PauseEnds());
}

// libcurl's codes sorted into the kinds a user is told about; the rest are Other.
TEST(FailureOfCurlCode, SortsTheCodesAUserCanActOn)
{
    const struct {
        CURLcode code;
        DownloadFailure kind;
    } cases[] = {
        {CURLE_OK, DownloadFailure::None},
        {CURLE_COULDNT_RESOLVE_HOST, DownloadFailure::NameNotFound},
        {CURLE_COULDNT_RESOLVE_PROXY, DownloadFailure::NameNotFound},
        {CURLE_COULDNT_CONNECT, DownloadFailure::Refused},
        {CURLE_OPERATION_TIMEDOUT, DownloadFailure::TimedOut},
        {CURLE_PEER_FAILED_VERIFICATION, DownloadFailure::Certificate},
        {CURLE_SSL_ISSUER_ERROR, DownloadFailure::Certificate},
        {CURLE_SSL_CONNECT_ERROR, DownloadFailure::Tls},
        {CURLE_SSL_CACERT_BADFILE, DownloadFailure::Tls},
        {CURLE_RECV_ERROR, DownloadFailure::ConnectionLost},
        {CURLE_PARTIAL_FILE, DownloadFailure::CutShort},
        {CURLE_TOO_MANY_REDIRECTS, DownloadFailure::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureOfCurlCode(c.code), c.kind) << curl_easy_strerror(c.code);
}

TEST(IsLoopbackUrl, RecognisesLoopbackHostsOnly)
{
    const struct {
        const char* url;
        bool loopback;
        // clang-format off
    } cases[] = {
        {"http://127.0.0.1:8080/", true},
        {"http://127.0.0.1", true},
        {"https://127.1.2.3/path?q=1", true},
        {"http://localhost:5000/x", true},
        {"http://LocalHost./", true},
        {"http://[::1]:8080/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://user:pw@127.0.0.1:80/", true},
        {"http://127.0.0.1@example.com/", false},
        {"http://example.com/?next=http://127.0.0.1/", false},
        {"http://example.com#@127.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"https://www.example.jp/", false},
        {"", false},
        {"not a url", false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(IsLoopbackUrl(c.url), c.loopback) << c.url;
}

TEST_F(DownloadTest, BodyPastTheCapIsCutThereAndTheTransferEnds)
{
    body_ = std::string(50000, 'a');
    DownloadLimits limits;
    limits.maxBodyBytes = 10000;
    Downloader downloader(limits);
    const DownloadResult result = downloader.DownloadPage(Url("/body"), noStop_, page_);
    EXPECT_TRUE(result.tooLarge);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(page_, std::string(10000, 'a'));
}

// What the retry policy judges a page by: the status, and whether the body came whole.
TEST_F(DownloadTest, ReportsTheStatusAndWhetherTheBodyCameWhole)
{
    struct Case {
        std::string path;
        long status;
        bool complete;
    };
    // clang-format off
    const Case cases[] = {
        {"/page", 200, true},        {"/status/404", 404, true},  {"/status/403", 403, true},
        {"/status/408", 408, true},  {"/status/429", 429, true},  {"/status/503", 503, true},
        {"/short", 200, false},      // shorter than its Content-Length
    };
    // clang-format on
    Downloader downloader;
    downloader.SetPause(0ms);
    for (const Case& c : cases) {
        const DownloadResult result = downloader.DownloadPage(Url(c.path), noStop_, page_);
        EXPECT_TRUE(result.reachedSite) << c.path;
        EXPECT_EQ(result.httpStatus, c.status) << c.path;
        EXPECT_EQ(result.complete, c.complete) << c.path << ": " << result.error;
    }
    const DownloadResult unreachable = downloader.DownloadPage("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/",
                                                               noStop_, page_);
    EXPECT_FALSE(unreachable.reachedSite);
    EXPECT_FALSE(unreachable.complete);
    EXPECT_FALSE(unreachable.error.empty());
}

TEST_F(DownloadTest, ReportsRetryAfter)
{
    Downloader downloader;
    downloader.SetPause(0ms);
    const DownloadResult busy = downloader.DownloadPage(Url("/busy"), noStop_, page_);
    EXPECT_EQ(busy.httpStatus, 503);
    EXPECT_EQ(busy.retryAfterSeconds, 7);
    EXPECT_EQ(page_, "busy");
    EXPECT_EQ(downloader.DownloadPage(Url("/page"), noStop_, page_).retryAfterSeconds, -1);
}

TEST_F(DownloadTest, RedirectToAnotherHostRestoresTheFullPauseForGood)
{
    Downloader downloader;
    downloader.SetPause(0ms);
    EXPECT_FALSE(downloader.DownloadPage(Url("/login"), noStop_, page_).leftLoopback); // a redirect on the host
    EXPECT_EQ(downloader.Pause(), 0ms);
    EXPECT_TRUE(downloader.DownloadPage(Url("/away"), noStop_, page_).leftLoopback);
    EXPECT_EQ(downloader.Pause(), 1000ms);
    downloader.SetPause(0ms);
    EXPECT_EQ(downloader.Pause(), 1000ms);
    Downloader other;
    EXPECT_TRUE(other.DownloadPage(Url("/away-no-scheme"), noStop_, page_).leftLoopback);
}

} // namespace
} // namespace tovaro

namespace tovaro {
namespace {

TEST(SiteAddress, OnlyHttpOrHttpsWithAHostWithinTheLimit)
{
    const std::pair<std::string, bool> cases[] = {
        {"https://example.test", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTP://EXAMPLE.TEST", true},
        {"", false},
        {"example.test", false},
        {"javascript:alert(1)", false},
        {"file:///etc", false},
        {"ftp://example.test/", false},
        {"http://", false},
        {"http://" + std::string(1990, 'a') + ".test", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(CheckSiteAddress(url).Ok(), ok) << url.substr(0, 40);
}

TEST(SiteAddress, CredentialsAreSplitOffTheAddressShown)
{
    const SiteAddress plain = SplitSiteAddress("https://example.test:8443/x");
    EXPECT_EQ(plain.shown, "https://example.test:8443/x");
    EXPECT_TRUE(plain.user.empty() && plain.password.empty());
    const SiteAddress secret = SplitSiteAddress("https://me:p%40ss@example.test:8443/x");
    EXPECT_EQ(secret.shown, "https://example.test:8443/x");
    EXPECT_EQ(secret.user, "me");
    EXPECT_EQ(secret.password, "p@ss");
}

} // namespace
} // namespace tovaro
