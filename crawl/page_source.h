#pragma once
// Where a run's pages come from: the site through the run's Downloader, or a stand-in in tests.

#include <atomic>
#include <chrono>
#include <string>

#include "common/download.h"

namespace tovaro {

class PageSource {
public:
    virtual ~PageSource() = default;
    // One attempt at `url`, its body into `body` (see Downloader::DownloadPage). Never throws.
    virtual DownloadResult Download(const std::string& url, const std::atomic<bool>& stop, std::string& body) = 0;
    // The pause after a download; ends early on a stop request.
    virtual void Pause(const std::atomic<bool>& stop) = 0;
    // Waits `wait`, or less once a stop is requested.
    virtual void Wait(std::chrono::milliseconds wait, const std::atomic<bool>& stop) = 0;
    // Closes the connection after a page that was not the one asked for; the next download opens a new one.
    virtual void DropConnection() = 0;
};

// The site, through a Downloader that the host owns.
class SitePages final : public PageSource {
public:
    explicit SitePages(Downloader& downloader) : downloader_(downloader) {}
    DownloadResult Download(const std::string& url, const std::atomic<bool>& stop, std::string& body) override
    {
        return downloader_.DownloadPage(url, stop, body);
    }
    void Pause(const std::atomic<bool>& stop) override { downloader_.PauseAfterDownload(stop); }
    void Wait(std::chrono::milliseconds wait, const std::atomic<bool>& stop) override { WaitUnlessStopped(wait, stop); }
    void DropConnection() override { downloader_.DropConnection(); }

private:
    Downloader& downloader_;
};

} // namespace tovaro
