// The site executable's new answers over a socket: the status lines and headers of busy, redirected,
// big and endless pages, and a site that dies.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The site runs with the test process's own environment, passed to posix_spawn through environ.
extern char** environ;

namespace tovaro::sample_site {
namespace {

namespace fs = std::filesystem;

// The site executable on a free port, with the database the build made and its truth in a file of
// its own; SIGTERM and reaped on destruction.
class Site {
public:
    // Starts the site with "--port 0" so it binds a port of its own choosing, then learns that
    // port from the first line the site writes on standard output. Throws when spawning fails or
    // that line is not a loopback address, because either case leaves the line without the
    // expected prefix.
    explicit Site(std::vector<std::string> extra)
        : truth_(fs::temp_directory_path() / ("site_server_test_" + std::to_string(getpid()) + ".jsonl"))
    {
        // The truth file is named after this process's pid, so a file of that name is removed
        // first and Truth() then holds only lines written by this site.
        fs::remove(truth_);
        std::vector<std::string> args{TOVARO_SAMPLE_SITE_EXE, "--port", "0", "--truth", truth_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // argv points into the strings held by args, so args must stay alive until posix_spawn has
        // copied them.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, and the child does not keep
        // the read end.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that read returns end-of-file, rather than blocking,
        // if the child exits without ever writing a newline.
        close(out[1]);
        std::string line;
        // Reads one byte at a time and stops at the first newline, so only the address line is
        // taken from the pipe.
        for (char c; rc == 0 && read(out[0], &c, 1) == 1 && c != '\n';)
            line += c;
        close(out[0]);
        if (line.rfind("http://127.0.0.1:", 0) != 0)
            throw std::runtime_error("the site did not start: " + line);
        port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }
    ~Site()
    {
        // The site is signalled only while it is not yet reaped, because a reaped pid may already
        // belong to another process.
        if (!reaped_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove(truth_);
    }
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    int Port() const { return port_; }
    // An ended site is reaped here; its number is then no longer ours to signal.
    bool Running()
    {
        // With WNOHANG, waitpid returns pid_ only once the child has exited. After that reaped_
        // stays true, so waitpid is not called on that pid again.
        reaped_ = reaped_ || waitpid(pid_, nullptr, WNOHANG) == pid_;
        return !reaped_;
    }
    std::string Truth() const
    {
        // A missing file reads as an empty string, since a failed stream gives an empty range.
        std::ifstream in(truth_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    fs::path truth_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int port_ = 0;
};

// GET `path` on one connection: what arrived until the server closed it or `limit` bytes, or nothing
// when the connection was refused.
std::optional<std::string> Get(int port, const std::string& path, std::size_t limit = 1 << 20)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return std::nullopt;
    }
    // "Connection: close" makes the server end the reply by closing the connection, and that close
    // is what ends the receive loop.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL stops a server that has already closed the connection from raising SIGPIPE in
    // the test.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[65536];
    // The limit is checked before each recv, so a reply can run past it by up to one 64 KiB
    // buffer. The loop also stops on a close (0) or an error (-1).
    for (ssize_t n; reply.size() < limit && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return reply;
}

std::string Head(const std::optional<std::string>& reply)
{
    // The head is kept up to and including the CRLF that ends the last header, so a pattern such
    // as "\r\nRetry-After: 1\r\n" can match that header.
    return reply ? reply->substr(0, reply->find("\r\n\r\n") + 2) : "(refused)";
}

TEST(SampleSiteServer, BusyRedirectedAndBigPagesAnswerAsAsked)
{
    // The case paths begin with the given fault paths. With "--busy-count 2", the first two
    // requests for the busy page get 503 and the third gets 200, so the order of the cases
    // matters.
    Site site({"--seed", "3", "--busy-path", "/jobdetail/1", "--busy-count", "2", "--retry-after", "1",
               "--redirect-path", "/jobdetail/2", "--big-path", "/jobdetail/3", "--big-bytes", "3000000"});
    const struct {
        const char* path;
        std::vector<std::string> inHead;
        const char* notInHead;
        // clang-format off
    } cases[] = {
        {"/jobdetail/11111111/", {"HTTP/1.1 503 ", "\r\nRetry-After: 1\r\n"}, nullptr},
        {"/jobdetail/11111111/", {"HTTP/1.1 503 ", "\r\nRetry-After: 1\r\n"}, nullptr},
        {"/jobdetail/11111111/", {"HTTP/1.1 200 "}, "Retry-After"},
        {"/jobdetail/22222222/?x=1",
         {"HTTP/1.1 302 ", "\r\nLocation: http://tovaro-elsewhere.invalid/jobdetail/22222222/?x=1\r\n"},
         nullptr},
        {"/jobdetail/33333333/", {"HTTP/1.1 200 ", "\r\nContent-Length: 3000000\r\n"}, nullptr},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string head = Head(Get(site.Port(), c.path));
        for (const auto& part : c.inHead)
            EXPECT_NE(head.find(part), std::string::npos) << c.path << ": " << head;
        if (c.notInHead) {
            EXPECT_EQ(head.find(c.notInHead), std::string::npos) << c.path << ": " << head;
        }
    }
    // A limit of 4000000 is larger than the 3000000-byte body plus its head, so the whole body
    // arrives. The body's size is the total minus the position of the blank line minus its 4
    // bytes.
    const auto big = Get(site.Port(), "/jobdetail/33333333/", 4000000);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size() - big->find("\r\n\r\n") - 4, 3000000u);
    const std::string truth = site.Truth();
    // Each fault the site served should leave a "fault" entry of its kind in the truth file.
    for (const char* fault : {"\"fault\":\"busy\"", "\"fault\":\"redirect\"", "\"fault\":\"big\""})
        EXPECT_NE(truth.find(fault), std::string::npos) << fault;
}

TEST(SampleSiteServer, EndlessBodyGoesOnPastAnyCap)
{
    Site site({"--endless-path", "/jobdetail/"});
    // 40 << 20 is 41943040 bytes. Get stops reading at this limit, so the reply reaching it shows
    // that the body had not ended.
    const std::size_t limit = 40u << 20;
    const auto reply = Get(site.Port(), "/jobdetail/44444444/", limit);
    ASSERT_TRUE(reply);
    EXPECT_NE(Head(reply).find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos) << Head(reply);
    EXPECT_GE(reply->size(), limit) << "the body ended";
    EXPECT_EQ(reply->find("</head>"), std::string::npos);
    // The site must still be running after the client has read up to its limit and closed the
    // connection.
    EXPECT_TRUE(site.Running());
}

// After two requests the third finds the site dead (its connection dropped, a truth line "dead"),
// and later connections are refused while the process waits for a signal.
TEST(SampleSiteServer, SiteThatDiesRefusesEveryLaterConnection)
{
    Site site({"--die-after", "2"});
    EXPECT_NE(Head(Get(site.Port(), "/jobdetail/55555555/")).find("200"), std::string::npos);
    EXPECT_NE(Head(Get(site.Port(), "/no-such-page")).find("404"), std::string::npos);
    const auto dropped = Get(site.Port(), "/jobdetail/55555555/");
    EXPECT_TRUE(!dropped || dropped->empty()) << Head(dropped);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Get(site.Port(), "/jobdetail/55555555/")) << "connection " << i << " was accepted";
    EXPECT_TRUE(site.Running());
    const std::string truth = site.Truth();
    // Only accepted connections leave a line: the two pages that were served and the dropped third
    // request. The refused connections leave none.
    ASSERT_EQ(std::count(truth.begin(), truth.end(), '\n'), 3) << "a line for each request that was accepted";
    // Searching from size − 2 skips the final newline. For "a\nb\nc\n", rfind('\n', 4) finds the
    // newline at 3, and the last line is "c\n".
    const std::string last = truth.substr(truth.rfind('\n', truth.size() - 2) + 1);
    EXPECT_NE(last.find("\"fault\":\"dead\""), std::string::npos) << last;
}

} // namespace
} // namespace tovaro::sample_site
