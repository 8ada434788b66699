#pragma once
// Page download over HTTP(S) with libcurl into memory, bounded in size.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"

namespace tovaro {

// What happened to one download. It describes the transfer rather than failing: a page that could
// not be fetched still gives what arrived of it. The run's RetryPolicy says whether the page counts as failed.
// Why a page failed, for words a user can act on: set by the download from libcurl's error code
// and from what arrived, and by the run for an answer that is not the page it asked for. Journals
// keep a kind by its number: new kinds go at the end, and the journal's reader takes them then.
enum class DownloadFailure {
    None,           // the transfer succeeded, or failed after an answer arrived
    NameNotFound,   // the host (or proxy) name does not resolve
    Refused,        // nothing accepts connections at that address and port
    TimedOut,       // no answer within the time allowed
    Certificate,    // the https server's certificate is not trusted
    Tls,            // the https connection could not be set up otherwise
    ConnectionLost, // the connection broke while sending or receiving, or nothing came back
    CutShort,       // the body (or its compressed stream) ended before its end
    TooLarge,       // the body passed the size cap
    Damaged,        // the compressed body cannot be decoded
    UnknownCoding,  // the body came in a content coding that is not decoded here
    Stopped,        // ended by the stop request before the page was read whole
    HttpStatus,     // the site answered with an error status (set by the run)
    WrongPage,      // a posting's page that is another posting's (set by the run)
    NotAResultList, // a search page without its total (set by the run)
    Other,
};

// The failure kind of a libcurl error code (a CURLcode); CURLE_OK is None.
DownloadFailure FailureOfCurlCode(int code);

// Which check of an https server's certificate failed (DownloadFailure::Certificate).
enum class CertificateCheck {
    None,
    UnknownAuthority, // not signed by an authority the trust store (or --ca-file) holds; self-signed
    Expired,          // past its end, or not yet valid
    WrongHost,        // issued for another host name
    Other,            // refused for another reason
};

struct DownloadResult {
    bool reachedSite = false;         // a response (any HTTP status) arrived from the server
    long httpStatus = 0;              // status of the last response; 0 when no response arrived
    bool complete = false;            // the whole body was read (an error status such as 404 included)
    bool tooLarge = false;            // the body passed the size cap; the part up to the cap is kept
    bool stopped = false;             // aborted because it was still running after a stop request
    long long retryAfterSeconds = -1; // the last response's Retry-After, in seconds from now; -1: none
    // A request of this download, or of an earlier one of the same Downloader (a redirect), went to a
    // host that is not loopback: the shortened pause and retry waits no longer hold.
    bool leftLoopback = false;
    std::string error;                                     // empty on success; a short English text otherwise
    DownloadFailure failure = DownloadFailure::None;       // what kind of failure `error` describes
    CertificateCheck certificate = CertificateCheck::None; // failure Certificate: which check refused it
    std::string host; // the host of the last request (a redirect's target), for messages
};

struct DownloadLimits {
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds lowSpeedTime{30000}; // abort below 1 byte/s for this long
    std::chrono::milliseconds totalTimeout{180000};
    std::chrono::milliseconds stopGrace{5000}; // abort a transfer this long after a stop request
    std::size_t maxBodyBytes = 32u << 20;      // a body is received up to this size
};

// One per process (or per run host): keeps the site's cookies in memory across downloads, one
// connection open from download to download (and on https its TLS session and the resolved
// address; a connection the site has closed is opened again unseen), and the pause that follows
// every download. Used by one thread at a time.
class Downloader {
public:
    explicit Downloader(DownloadLimits limits = {});
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Fetches `url` with the fixed user agent and request headers, following at most 5 redirects
    // (http and https only), and puts the body into `body` (replaced; a
    // buffer kept from page to page). Each 1000-byte chunk of the (decoded) body is kept up to its
    // first NUL byte. A body the response says is gzip or deflate is decoded whatever the request
    // asked for; one cut short, damaged or in another coding is a failed transfer (complete false).
    // A kept connection with bytes waiting that nobody asked for is closed, not used again.
    // When the site cannot be reached `body` is empty; a transfer that fails midway,
    // or passes maxBodyBytes of decoded body, leaves what arrived. A transfer still running
    // `stopGrace` after `stopRequested` was first seen is aborted. The pause of the download before
    // is waited out first, should the caller not have done so. Never throws.
    DownloadResult DownloadPage(const std::string& url, const std::atomic<bool>& stopRequested, std::string& body);

    // The pause after every download (1000 ms unless set otherwise), counted from the download's
    // end: waits what is left of it, so that work done since the download runs inside the pause.
    // Returns at once when it is over; ends early on a stop request.
    // A shortened pause holds only while every request goes to a loopback host: once a download has
    // reached any other host (a redirect), the pause is 1000 ms for the Downloader's life.
    void PauseAfterDownload(const std::atomic<bool>& stopRequested) const;
    void SetPause(std::chrono::milliseconds pause);
    std::chrono::milliseconds Pause() const { return pause_; }
    // When the pause after the last download ends (the download's end plus the pause); a time long
    // past before the first download.
    std::chrono::steady_clock::time_point PauseEnds() const { return pauseEnds_; }

    // Compressed transfers: the Accept-Encoding line asks for gzip and deflate instead of "none".
    // Off by default. A change closes the connection.
    void SetCompressed(bool compressed);
    bool Compressed() const;
    static bool CompressionAvailable();

    // The certificate authorities (a PEM file) that https servers are verified against, in place of
    // the system's; empty: the system's. A change closes the connection.
    void SetCertificateAuthorities(const std::string& caFile);

    // The user name and password sent to the site (basic authentication, never to another host
    // after a redirect); empty: none. A change closes the connection.
    void SetCredentials(const std::string& user, const std::string& password);
    // Closes the kept connection (the cookies stay): the next download opens a new one. For a
    // connection that can no longer be trusted (it answered with another page than the one asked for).
    void DropConnection();

    // The proxy a download of `url` goes through, as "scheme://host:port"; empty: direct. On Windows
    // the system's settings, elsewhere the environment's http_proxy, https_proxy, all_proxy and
    // no_proxy; loopback always goes direct.
    std::string ProxyFor(const std::string& url) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::chrono::milliseconds pause_{1000};
    bool leftLoopback_ = false;
    std::chrono::steady_clock::time_point pauseEnds_{}; // end of the last download plus its pause
};

// The fixed pause after a download to the real site.
inline constexpr std::chrono::milliseconds kSitePause{1000};

// Waits `wait`, or less when `stopRequested` is raised (seen within 20 ms).
void WaitUnlessStopped(std::chrono::milliseconds wait, const std::atomic<bool>& stopRequested);
// Waits until `deadline` itself, or less when `stopRequested` is raised (seen within 20 ms).
void WaitUntilUnlessStopped(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stopRequested);

// The longest site address the program takes.
inline constexpr std::size_t kLongestSiteAddress = 2000;

// Whether `url` can be a site's address: http or https, with a host, at most kLongestSiteAddress
// characters. Fails with why not.
Status CheckSiteAddress(const std::string& url);

// A site address split for use: what may be shown (in files, reports and messages) and the user
// name and password it carried, which are for requests only.
struct SiteAddress {
    std::string shown; // the address without user name and password
    std::string user, password;
};
// `url` split; an address that does not parse is shown as it is.
SiteAddress SplitSiteAddress(const std::string& url);

// Whether `file` can serve as the certificate authorities for https (SetCertificateAuthorities): a
// regular file, readable, not empty, holding at least one PEM certificate. Fails with why not.
Status CheckCertificateAuthorities(const std::string& file);

// True when the URL's host is a loopback address (127.0.0.0/8, ::1, localhost).
bool IsLoopbackUrl(const std::string& url);

} // namespace tovaro
