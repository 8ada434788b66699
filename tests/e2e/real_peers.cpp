/*
 * Helpers that run real server programs for end-to-end tests. Each server gets a temporary folder
 * of its own, removed when the PeerFolder goes, and a port picked by the kernel on 127.0.0.1. A
 * Peer starts the program as a child process, polls until its port accepts a connection, and on
 * destruction sends SIGTERM and waits. RunShell runs openssl-style setup commands with their
 * output appended to a log.
 */
#include "real_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace tovaro::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

PeerFolder::PeerFolder(const std::string& name)
{
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer becomes the created folder's
    // path.
    std::string pattern = (fs::temp_directory_path() / ("tovaro-peer-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for " + name);
    path_ = pattern;
    // A server that gives up root (squid's workers) still writes its logs here.
    fs::permissions(path_, fs::perms::all);
}

PeerFolder::~PeerFolder()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

int FreeLoopbackPort()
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

bool RunShell(const std::string& command, const fs::path& log)
{
    // The parentheses make the redirection cover the whole command, including every part of a "&&"
    // chain.
    return std::system(("(" + command + ") >>'" + log.string() + "' 2>&1").c_str()) == 0;
}

namespace {

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

fs::path FindProgram(const char* name)
{
    // The first of these folders, in this order, that holds the program wins.
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/sbin"})
        if (fs::exists(fs::path(dir) / name))
            return fs::path(dir) / name;
    return {};
}

} // namespace

Peer::Peer(const std::vector<std::string>& args, int port, const fs::path& log)
{
    child_ = std::make_unique<Child>(args, false, log, log);
    // 300 tries 20 ms apart bound the wait at about 6 s.
    for (int i = 0; i < 300 && !started_; ++i) {
        started_ = Accepts(port);
        if (!started_)
            std::this_thread::sleep_for(20ms);
    }
}

Peer::~Peer()
{
    // A polite stop, so that the server's own children go with it; a kill after 10 s.
    child_->Signal(SIGTERM);
    child_->Wait(10s);
}

fs::path NginxProgram()
{
    return FindProgram("nginx");
}

fs::path SquidProgram()
{
    return FindProgram("squid");
}

std::size_t CountOccurrences(const fs::path& file, const std::string& text)
{
    const std::string s = ReadFile(file);
    std::size_t count = 0;
    // The search resumes past each match, so overlapping matches count once: "aa" in "aaa" gives
    // 1.
    for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size()))
        ++count;
    return count;
}

} // namespace tovaro::e2e
