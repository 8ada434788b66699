#pragma once
// Real server software for the end-to-end tests: nginx and squid from the system, each started by
// the test on free loopback ports with its own configuration in a folder of its own (pid, logs,
// cache and temporary files inside it), never as a system service, and stopped at the end. The
// certificates a test needs are made with openssl.

#include <filesystem>
#include <memory>
#include <string>

#include "e2e_support.h"

namespace tovaro::e2e {

// A folder for one server's files; removed with everything in it.
class PeerFolder {
public:
    explicit PeerFolder(const std::string& name);
    ~PeerFolder();
    PeerFolder(const PeerFolder&) = delete;
    PeerFolder& operator=(const PeerFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int FreeLoopbackPort();

// Runs `command` through the shell; whether it exited 0. Its output goes to `log`.
bool RunShell(const std::string& command, const std::filesystem::path& log);

// A server program started on a configuration file, awaited until `port` on 127.0.0.1 accepts.
class Peer {
public:
    // Started() says whether it came up within 6 s; the caller fails the test when it did not.
    Peer(const std::vector<std::string>& args, int port, const std::filesystem::path& log);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    bool Started() const { return started_; }

private:
    std::unique_ptr<Child> child_;
    bool started_ = false;
};

// The system's nginx and squid, or an empty path when one is missing.
std::filesystem::path NginxProgram();
std::filesystem::path SquidProgram();

// How often `text` occurs in a file.
std::size_t CountOccurrences(const std::filesystem::path& file, const std::string& text);

} // namespace tovaro::e2e
