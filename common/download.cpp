#include "common/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/proxy_choice.h"
#include "common/text_helpers.h"

namespace tovaro {

namespace {

constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:73.0) Gecko/20100101 Firefox/73.0";
constexpr const char* kRequestHeaders[] = {
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
    "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
    "Accept-Encoding: none",
    "Connection: keep-alive",
};
constexpr std::size_t kAcceptEncodingLine = 2;
// What a compressed transfer asks for, in place of "none"; libcurl decodes both.
constexpr const char* kCompressedEncodings = "gzip, deflate";
constexpr std::size_t kChunkSize = 1000;
constexpr long kMaxRedirects = 20;
constexpr auto kPausePollInterval = std::chrono::milliseconds(20);
constexpr int kTransferPollMs = 100; // how often a transfer looks at the stop request

using Clock = std::chrono::steady_clock;

void EnsureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Keeps the body in 1000-byte chunks counted from the start of the body, whatever sizes the
// network delivers: each chunk is kept up to, not including, its first NUL byte. Takes at most
// `limit` bytes of body in all; Write returns false once the body has passed it.
class ChunkWriter {
public:
    ChunkWriter(std::string& out, std::size_t limit) : out_(out), left_(limit) {}

    bool Write(const char* data, std::size_t size)
    {
        const bool fits = size <= left_;
        size = std::min(size, left_);
        left_ -= size;
        while (size > 0) {
            const std::size_t take = std::min(size, kChunkSize - chunkFill_);
            if (!chunkCut_) {
                const void* nul = std::memchr(data, '\0', take);
                const std::size_t keep = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : take;
                out_.append(data, keep);
                chunkCut_ = nul != nullptr;
            }
            chunkFill_ += take;
            if (chunkFill_ == kChunkSize) {
                chunkFill_ = 0;
                chunkCut_ = false;
            }
            data += take;
            size -= take;
        }
        return fits;
    }

private:
    std::string& out_;
    std::size_t left_;          // bytes of body still taken
    std::size_t chunkFill_ = 0; // bytes of the current chunk seen so far
    bool chunkCut_ = false;     // a NUL ended the current chunk's output
};

// State that libcurl's callbacks see during one transfer.
struct Transfer {
    ChunkWriter writer;
    const std::atomic<bool>& stopRequested;
    std::chrono::milliseconds stopGrace;
    bool reachedSite = false;
    bool stopSeen = false;
    Clock::time_point stopSeenAt{};
    bool abortedAfterStop = false;
    bool tooLarge = false;
    bool leftLoopback = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    if (t.writer.Write(data, size * count))
        return size * count;
    t.tooLarge = true;
    return 0; // ends the transfer with a write error
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/"))
        t.reachedSite = true;
    // A redirect to an address of another host (a relative one stays on the host).
    constexpr std::string_view location = "location:";
    if (StartsWithNoCase(line, location)) {
        std::string target(line.substr(location.size()));
        while (!target.empty() && std::isspace(static_cast<unsigned char>(target.back())))
            target.pop_back();
        target.erase(0, target.find_first_not_of(" \t"));
        if (target.starts_with("//")) // scheme-relative: another host all the same
            target = "http:" + target;
        if (target.find("://") != std::string::npos && !IsLoopbackUrl(target))
            t.leftLoopback = true;
    }
    return size * count;
}

bool IsLoopbackAddress(std::string_view ip)
{
    if (ip.starts_with("::ffff:"))
        ip.remove_prefix(7);
    return ip == "::1" || ip.starts_with("127.");
}

// Before every request, also those of redirects: notes a connection to a host that is not loopback.
int OnRequestStart(void* user, char* primaryIp, char*, int, int)
{
    if (!IsLoopbackAddress(primaryIp))
        static_cast<Transfer*>(user)->leftLoopback = true;
    return CURL_PREREQFUNC_OK;
}

// Aborts a transfer still running `stopGrace` after the stop request was first seen.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(user);
    if (!t.stopRequested.load())
        return 0;
    const auto now = Clock::now();
    if (!t.stopSeen) {
        t.stopSeen = true;
        t.stopSeenAt = now;
    }
    if (now - t.stopSeenAt < t.stopGrace)
        return 0;
    t.abortedAfterStop = true;
    return 1;
}

long WholeSeconds(std::chrono::milliseconds ms)
{
    return std::max<long>(1, static_cast<long>((ms.count() + 999) / 1000));
}

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using MultiHandle = std::unique_ptr<CURLM, CurlMultiDeleter>;

// The fixed header block; with `compressed` its Accept-Encoding line asks for gzip and deflate.
HeaderList MakeRequestHeaders(bool compressed)
{
    const std::string acceptEncoding = std::string("Accept-Encoding: ") + kCompressedEncodings;
    curl_slist* list = nullptr;
    for (std::size_t i = 0; i < std::size(kRequestHeaders); ++i) {
        const char* line = compressed && i == kAcceptEncodingLine ? acceptEncoding.c_str() : kRequestHeaders[i];
        curl_slist* next = curl_slist_append(list, line);
        if (!next) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = next;
    }
    return HeaderList(list);
}

// The options that stay the same for every request of the handle's life.
void SetFixedOptions(CURL* h, curl_slist* headers, bool compressed, const std::string& caFile)
{
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // HTTP/1.1 so that the header block goes out as written (HTTP/2 drops "Connection").
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Without compression no CURLOPT_ACCEPT_ENCODING: no content coding is asked for and nothing is
    // decoded. With it libcurl decodes the body; the header block's own Accept-Encoding line is sent.
    if (compressed)
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, kCompressedEncodings);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // No signals: name lookups time out safely on the worker thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // TLS verification stays on (peer and host verified), against the system's authorities unless
    // a file of them is given.
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // cookie engine on, no file read
}

// The options of one request: its address and the proxy for it.
void SetRequestOptions(CURL* h, const std::string& url, const CurlProxy& proxy)
{
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // The proxy of the user's system settings (Windows), else direct access: an empty proxy also
    // ignores the *_proxy environment variables. No bypass list: libcurl's default.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.noProxy.empty() ? nullptr : proxy.noProxy.c_str());
}

void SetLimitOptions(CURL* h, const DownloadLimits& limits)
{
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, WholeSeconds(limits.lowSpeedTime));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
}

void SetCallbacks(CURL* h, Transfer& transfer)
{
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnRequestStart);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
}

// Runs the transfer, waking at least every kTransferPollMs so that the progress callback sees a
// stop request promptly even while the site sends nothing (a plain easy perform wakes once a second).
// The multi handle holds the open connections between transfers, so it lives as long as the handle.
CURLcode RunTransfer(CURLM* multi, CURL* h)
{
    if (curl_multi_add_handle(multi, h) != CURLM_OK)
        return CURLE_FAILED_INIT;
    int running = 1;
    while (curl_multi_perform(multi, &running) == CURLM_OK && running > 0 &&
           curl_multi_poll(multi, nullptr, 0, kTransferPollMs, nullptr) == CURLM_OK) {
    }
    CURLcode code = CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
            code = msg->data.result;
    curl_multi_remove_handle(multi, h);
    return code;
}

std::string ErrorText(CURLcode code, const char* detail, const Transfer& transfer)
{
    if (transfer.abortedAfterStop)
        return "transfer aborted: still running after the stop request";
    if (transfer.tooLarge)
        return "too large";
    return std::string(curl_easy_strerror(code)) + (*detail ? std::string(": ") + detail : std::string());
}

bool IsLoopbackIpv4(std::string_view host)
{
    // libcurl's URL parser has already turned every IPv4 form into a dotted quad.
    if (host.substr(0, 4) != "127.")
        return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 3;
}

} // namespace

struct CurlShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};

// One handle for the Downloader's life, so that a download reuses the connection of the one before
// (and on https its TLS session): the multi handle keeps the open connections, the share handle the
// cookies, the resolved addresses and the TLS sessions. Members go in reverse: the easy handle
// before the multi and share handles it uses.
struct Downloader::Impl {
    DownloadLimits limits;
    SystemProxy systemProxy; // read once: the user's proxy settings (none on Linux)
    bool compressed = false;
    std::string caFile;
    std::string user, password;
    HeaderList headers;
    std::unique_ptr<CURLSH, CurlShareDeleter> share;
    MultiHandle multi;
    EasyHandle easy;

    // The handles, made at the first download after construction or a change of settings; null
    // when libcurl cannot make them.
    CURL* Handle()
    {
        if (easy)
            return easy.get();
        headers = MakeRequestHeaders(compressed);
        multi.reset(curl_multi_init());
        if (!share) {
            share.reset(curl_share_init());
            if (share)
                for (curl_lock_data data : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
                    curl_share_setopt(share.get(), CURLSHOPT_SHARE, data);
        }
        easy.reset(curl_easy_init());
        if (!headers || !multi || !share || !easy) {
            Reset();
            return nullptr;
        }
        SetFixedOptions(easy.get(), headers.get(), compressed, caFile);
        SetLimitOptions(easy.get(), limits);
        if (!user.empty() || !password.empty()) {
            curl_easy_setopt(easy.get(), CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(easy.get(), CURLOPT_PASSWORD, password.c_str());
        }
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, share.get());
        return easy.get();
    }

    // Closes the connection; the cookies stay.
    void Reset()
    {
        easy.reset();
        multi.reset();
        headers.reset();
    }
};

Downloader::Downloader(DownloadLimits limits) : impl_(std::make_unique<Impl>())
{
    EnsureCurlGlobalInit();
    impl_->limits = limits;
    impl_->systemProxy = ReadSystemProxy();
}

Downloader::~Downloader() = default;

void Downloader::SetCredentials(const std::string& user, const std::string& password)
{
    if (user != impl_->user || password != impl_->password) {
        impl_->user = user;
        impl_->password = password;
        impl_->Reset();
    }
}

void Downloader::DropConnection()
{
    impl_->Reset();
}

void Downloader::SetCompressed(bool compressed)
{
    compressed = compressed && CompressionAvailable();
    if (compressed != impl_->compressed) {
        impl_->compressed = compressed;
        impl_->Reset();
    }
}

bool Downloader::Compressed() const
{
    return impl_->compressed;
}

void Downloader::SetCertificateAuthorities(const std::string& caFile)
{
    if (caFile != impl_->caFile) {
        impl_->caFile = caFile;
        impl_->Reset();
    }
}

bool Downloader::CompressionAvailable()
{
    EnsureCurlGlobalInit();
    return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_LIBZ) != 0;
}

DownloadFailure FailureOfCurlCode(int code)
{
    switch (static_cast<CURLcode>(code)) {
    case CURLE_OK:
        return DownloadFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return DownloadFailure::NameNotFound;
    case CURLE_COULDNT_CONNECT:
        return DownloadFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return DownloadFailure::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return DownloadFailure::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return DownloadFailure::Tls;
    default:
        return DownloadFailure::Other;
    }
}

DownloadResult Downloader::DownloadPage(const std::string& url, const std::atomic<bool>& stopRequested,
                                        std::string& body)
{
    DownloadResult result;
    body.clear();
    // Normally over already: the caller has waited out the pause while it read the last page.
    PauseAfterDownload(stopRequested);
    CURL* h = impl_->Handle();
    if (!h) {
        result.error = "could not set up the HTTP client";
        result.failure = DownloadFailure::Other;
        return result;
    }
    Transfer transfer{ChunkWriter(body, impl_->limits.maxBodyBytes), stopRequested, impl_->limits.stopGrace};
    char detail[CURL_ERROR_SIZE] = {};
    SetRequestOptions(h, url, CurlProxyFor(impl_->systemProxy, url));
    SetCallbacks(h, transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = RunTransfer(impl_->multi.get(), h);
    const auto ended = Clock::now();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr); // `detail` goes out of scope
    // A transfer that fails midway keeps the chunks received so far; the caller reads what arrived.
    result.reachedSite = transfer.reachedSite;
    if (transfer.reachedSite)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0)
        result.retryAfterSeconds = static_cast<long long>(retryAfter);
    result.complete = code == CURLE_OK;
    result.tooLarge = transfer.tooLarge;
    result.stopped = transfer.abortedAfterStop;
    result.leftLoopback = transfer.leftLoopback;
    if (code != CURLE_OK) {
        result.error = ErrorText(code, detail, transfer);
        result.failure = transfer.abortedAfterStop || transfer.tooLarge ? DownloadFailure::Other
                                                                        : FailureOfCurlCode(code);
    }
    if (transfer.leftLoopback && !leftLoopback_) {
        leftLoopback_ = true;
        pause_ = std::max(pause_, kSitePause);
    }
    pauseEnds_ = ended + pause_;
    return result;
}

void Downloader::SetPause(std::chrono::milliseconds pause)
{
    pause_ = leftLoopback_ ? std::max(pause, kSitePause) : pause;
}

void Downloader::PauseAfterDownload(const std::atomic<bool>& stopRequested) const
{
    const auto now = Clock::now();
    if (now < pauseEnds_)
        WaitUnlessStopped(std::chrono::ceil<std::chrono::milliseconds>(pauseEnds_ - now), stopRequested);
}

void WaitUnlessStopped(std::chrono::milliseconds wait, const std::atomic<bool>& stopRequested)
{
    const auto end = Clock::now() + wait;
    while (!stopRequested.load()) {
        const auto now = Clock::now();
        if (now >= end)
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, kPausePollInterval));
    }
}

namespace {

// One part of a parsed address; empty when it has none.
std::string UrlPart(CURLU* parsed, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    std::string value;
    if (curl_url_get(parsed, part, &text, flags) == CURLUE_OK && text)
        value = text;
    curl_free(text);
    return value;
}

} // namespace

Status CheckSiteAddress(const std::string& url)
{
    if (url.size() > kLongestSiteAddress)
        return Fail(Wording{"the address is longer than %1 characters",
                            "アドレスが %1 文字を超えています",
                            {std::to_string(kLongestSiteAddress)}});
    const std::string lower = ToLowerAscii(url);
    if (!lower.starts_with("http://") && !lower.starts_with("https://"))
        return Fail(Wording{"the address must begin with http:// or https://",
                            "アドレスは http:// か https:// で始まる必要があります"});
    EnsureCurlGlobalInit();
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return Fail(Wording{"not a web address", "Web のアドレスではありません"});
    if (UrlPart(parsed.get(), CURLUPART_HOST).empty())
        return Fail(Wording{"the address has no host", "アドレスにサーバー名がありません"});
    return {};
}

SiteAddress SplitSiteAddress(const std::string& url)
{
    SiteAddress split{url, {}, {}};
    EnsureCurlGlobalInit();
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return split;
    split.user = UrlPart(parsed.get(), CURLUPART_USER, CURLU_URLDECODE);
    split.password = UrlPart(parsed.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    if (split.user.empty() && split.password.empty())
        return split;
    // The address as given, less "user:password@": the rest keeps its spelling.
    const std::size_t at = url.find('@', url.find("//") + 2);
    split.shown = url.substr(0, url.find("//") + 2) + url.substr(at + 1);
    return split;
}

bool IsLoopbackUrl(const std::string& url)
{
    EnsureCurlGlobalInit();
    CURLU* parsed = curl_url();
    if (!parsed)
        return false;
    char* hostPart = nullptr;
    const bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_HOST, &hostPart, 0) == CURLUE_OK;
    std::string host = ok ? ToLowerAscii(hostPart) : std::string();
    curl_free(hostPart);
    curl_url_cleanup(parsed);

    if (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host == "localhost")
        return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner = host.substr(1, host.size() - 2);
        const std::string address = inner.substr(0, inner.find('%')); // drop a zone id
        return address == "::1" || (address.rfind("::ffff:", 0) == 0 && IsLoopbackIpv4(address.substr(7)));
    }
    return IsLoopbackIpv4(host);
}

} // namespace tovaro
