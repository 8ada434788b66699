#pragma once
// Page download over HTTP(S) with libcurl into a local file.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace tovaro {

struct DownloadResult {
    bool reachedSite = false; // a response (any HTTP status) arrived from the server
    long httpStatus = 0;      // status of the last response; 0 when no response arrived
    bool complete = false;    // the whole body was read (an error status such as 404 included)
    std::string error;        // empty on success; a short English text otherwise
};

struct DownloadLimits {
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds lowSpeedTime{30000}; // abort below 1 byte/s for this long
    std::chrono::milliseconds totalTimeout{180000};
    std::chrono::milliseconds stopGrace{5000};     // abort a transfer this long after a stop request
};

// One per process (or per run host): keeps the site's cookies in memory across downloads,
// and the pause that follows every download. Used by one thread at a time.
class Downloader {
public:
    explicit Downloader(DownloadLimits limits = {});
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Fetches `url` with the fixed user agent and request headers, following redirects (http and
    // https only), decoding nothing, and writes the body to `file` (replaced). Each 1000-byte
    // chunk of the body is written up to its first NUL byte. When the site cannot be reached the
    // file is left absent or empty; a transfer that fails midway leaves what arrived. A transfer
    // still running `stopGrace` after `stopRequested` was first seen is aborted. Never throws.
    DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& file,
                                  const std::atomic<bool>& stopRequested);

    // The pause after every download (1000 ms unless set otherwise); ends early on a stop request.
    void PauseAfterDownload(const std::atomic<bool>& stopRequested) const;
    void SetPause(std::chrono::milliseconds pause) { pause_ = pause; }
    std::chrono::milliseconds Pause() const { return pause_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::chrono::milliseconds pause_{1000};
};

// True when the URL's host is a loopback address (127.0.0.0/8, ::1, localhost).
bool IsLoopbackUrl(const std::string& url);

} // namespace tovaro
