#include "common/download.h"

#include <curl/curl.h>
#include <zlib.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/platform.h"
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
// What a compressed transfer asks for, in place of "none"; BodyDecoder decodes both.
constexpr const char* kCompressedEncodings = "gzip, deflate";
constexpr std::size_t kChunkSize = 1000;
constexpr long kMaxRedirects = 5;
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

// `text` without the white space around it.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// How the final response's body is coded, from its Content-Encoding lines.
enum class BodyCoding { Plain, Compressed, Unknown };

// The coding named by a Content-Encoding value ("gzip", "x-gzip", "deflate"; "identity" is none).
// More than one coding, or one other than these, cannot be decoded.
BodyCoding CodingOf(std::string_view encodings)
{
    int compressed = 0, other = 0;
    std::size_t start = 0;
    while (start <= encodings.size()) {
        const std::size_t comma = std::min(encodings.find(',', start), encodings.size());
        const std::string lower = ToLowerAscii(TrimBlanks(encodings.substr(start, comma - start)));
        if (lower == "gzip" || lower == "x-gzip" || lower == "deflate")
            ++compressed;
        else if (!lower.empty() && lower != "identity")
            ++other;
        start = comma + 1;
    }
    if (other > 0 || compressed > 1)
        return BodyCoding::Unknown;
    return compressed == 1 ? BodyCoding::Compressed : BodyCoding::Plain;
}

// Decodes a gzip or zlib-wrapped deflate body as it arrives (a raw deflate stream too, as some
// servers send for "deflate"), member after member, into the ChunkWriter: the size bound holds for
// the decoded body. A body whose last stream never reached its end was cut short.
class BodyDecoder {
public:
    enum class Fed { Ok, TooLarge, Damaged };

    BodyDecoder() = default;
    ~BodyDecoder()
    {
        if (initialised_)
            inflateEnd(&z_);
    }
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    Fed Feed(const char* data, std::size_t size, ChunkWriter& writer)
    {
        if (!initialised_) {
            if (inflateInit2(&z_, 15 + 32) != Z_OK) // gzip or zlib header, told apart by zlib
                return Fed::Damaged;
            initialised_ = true;
        }
        const bool firstBytes = !inStream_ && !anyStream_;
        Fed fed = Inflate(data, size, writer);
        if (fed == Fed::Damaged && firstBytes && !anyStream_ && z_.total_out == 0 && !raw_) {
            // Not a gzip or zlib header: a raw deflate stream, read again from its first byte.
            raw_ = true;
            inStream_ = false;
            inflateEnd(&z_);
            if (inflateInit2(&z_, -15) != Z_OK) {
                initialised_ = false;
                return Fed::Damaged;
            }
            fed = Inflate(data, size, writer);
        }
        return fed;
    }

    // Whether the body ended inside a stream: nothing arrived at all, or every stream ended.
    bool CutShort() const { return inStream_; }

private:
    Fed Inflate(const char* data, std::size_t size, ChunkWriter& writer)
    {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = static_cast<uInt>(size);
        std::array<char, 16384> out;
        do {
            if (!inStream_) {
                if (anyStream_ && raw_)
                    return Fed::Damaged; // bytes after a raw deflate stream
                inflateReset(&z_);       // the next member
                inStream_ = true;
            }
            z_.next_out = reinterpret_cast<Bytef*>(out.data());
            z_.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const std::size_t produced = out.size() - z_.avail_out;
            if (produced > 0 && !writer.Write(out.data(), produced))
                return Fed::TooLarge;
            if (rc == Z_STREAM_END) {
                inStream_ = false;
                anyStream_ = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR)
                return Fed::Damaged;
        } while (z_.avail_in > 0 || z_.avail_out == 0);
        return Fed::Ok;
    }

    z_stream z_{};
    bool initialised_ = false;
    bool raw_ = false;       // a raw deflate stream, without header
    bool inStream_ = false;  // a stream has begun and not yet ended
    bool anyStream_ = false; // a stream has ended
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
    std::string contentEncoding{}; // of the last response whose header arrived
    bool bodyStarted = false;
    BodyCoding coding = BodyCoding::Plain;
    BodyDecoder decoder{};
    bool damaged = false; // the compressed body could not be decoded
};

// The body as it arrives: kept as it is, or decoded when the response says it is compressed,
// whatever the request asked for.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    if (!t.bodyStarted) {
        t.bodyStarted = true;
        t.coding = CodingOf(t.contentEncoding);
    }
    const std::size_t bytes = size * count;
    switch (t.coding) {
    case BodyCoding::Plain:
        if (t.writer.Write(data, bytes))
            return bytes;
        t.tooLarge = true;
        return 0; // ends the transfer with a write error
    case BodyCoding::Compressed:
        switch (t.decoder.Feed(data, bytes, t.writer)) {
        case BodyDecoder::Fed::Ok:
            return bytes;
        case BodyDecoder::Fed::TooLarge:
            t.tooLarge = true;
            return 0;
        case BodyDecoder::Fed::Damaged:
            t.damaged = true;
            return 0;
        }
        return 0;
    case BodyCoding::Unknown:
        return 0;
    }
    return 0;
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
    if (line.starts_with("HTTP/")) {
        t.reachedSite = true;
        t.contentEncoding.clear(); // a new response: a redirect's, or the final one
    }
    constexpr std::string_view encoding = "content-encoding:";
    if (StartsWithNoCase(line, encoding))
        t.contentEncoding.append(t.contentEncoding.empty() ? "" : ",").append(TrimBlanks(line.substr(encoding.size())));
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
void SetFixedOptions(CURL* h, curl_slist* headers, const std::string& caFile)
{
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // HTTP/1.1 so that the header block goes out as written (HTTP/2 drops "Connection").
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // libcurl decodes nothing (no CURLOPT_ACCEPT_ENCODING): the header block's own Accept-Encoding
    // line is sent, and OnBody decodes a compressed body itself, so that one cut short is noticed.
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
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
    // The proxy of the user's system settings (Windows; an empty proxy is direct access and ignores
    // the *_proxy environment variables), or none set: libcurl takes the environment's for each
    // request. The bypass list always holds loopback.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.fromEnvironment ? nullptr : proxy.proxy.c_str());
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
// `kept` is the socket of the connection kept for the next transfer (CURL_SOCKET_BAD: none), read
// while the handle still knows it.
CURLcode RunTransfer(CURLM* multi, CURL* h, curl_socket_t& kept)
{
    kept = CURL_SOCKET_BAD;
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
    if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &kept) != CURLE_OK)
        kept = CURL_SOCKET_BAD;
    curl_multi_remove_handle(multi, h);
    return code;
}

// Whether anything waits to be read on a kept connection's socket before a request is sent on it:
// bytes nobody asked for (a response sent twice, bytes after a response's end), the site's close,
// or an error. Such a connection is out of step and is not used again.
bool BytesWaiting(curl_socket_t socket)
{
#ifdef _WIN32
    WSAPOLLFD fd{socket, POLLRDNORM, 0};
    if (WSAPoll(&fd, 1, 0) <= 0)
        return false;
    char byte = 0;
    const int peeked = recv(socket, &byte, 1, MSG_PEEK);
    return peeked != SOCKET_ERROR || WSAGetLastError() != WSAEWOULDBLOCK;
#else
    pollfd fd{socket, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return false;
    char byte = 0;
    const ssize_t peeked = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
#endif
}

std::string HostOf(const std::string& url);

// Which check refused a certificate, from the TLS library's verify result (OpenSSL's X509_V_ERR_*
// values) or, where the library gives none (Schannel, or the host name checked by libcurl), the
// words of its message.
CertificateCheck CertificateCheckOf(long verifyResult, std::string_view detail)
{
    switch (verifyResult) {
    case 9:  // certificate is not yet valid
    case 10: // certificate has expired
        return CertificateCheck::Expired;
    case 2:  // unable to get issuer certificate
    case 18: // self-signed certificate
    case 19: // self-signed certificate in chain
    case 20: // unable to get local issuer certificate
    case 21: // unable to verify the first certificate
        return CertificateCheck::UnknownAuthority;
    case 62: // host name mismatch
        return CertificateCheck::WrongHost;
    default:
        break;
    }
    const std::string text = ToLowerAscii(std::string(detail));
    const auto has = [&](std::string_view words) { return text.find(words) != std::string::npos; };
    if (has("expired") || has("not yet valid"))
        return CertificateCheck::Expired;
    if (has("subject name") || has("target host") || has("wrong_principal") || has("cn_no_match"))
        return CertificateCheck::WrongHost;
    if (has("issuer") || has("self-signed") || has("self signed") || has("untrusted") || has("untrustedroot"))
        return CertificateCheck::UnknownAuthority;
    return CertificateCheck::Other;
}

// The English words for a refused certificate: which check, and the host.
std::string CertificateText(CertificateCheck check, const std::string& host)
{
    switch (check) {
    case CertificateCheck::UnknownAuthority:
        return "certificate refused: the certificate of " + host + " is not signed by a trusted authority";
    case CertificateCheck::Expired:
        return "certificate refused: the certificate of " + host + " has expired or is not yet valid";
    case CertificateCheck::WrongHost:
        return "certificate refused: the certificate presented is not for " + host;
    case CertificateCheck::None:
    case CertificateCheck::Other:
        break;
    }
    return "certificate refused: the certificate of " + host + " is not trusted";
}

std::string ErrorText(CURLcode code, const char* detail, const Transfer& transfer)
{
    if (transfer.abortedAfterStop)
        return "transfer aborted: still running after the stop request";
    if (transfer.tooLarge)
        return "too large";
    if (transfer.damaged)
        return "the page's compressed data is damaged";
    if (transfer.coding == BodyCoding::Unknown)
        return "the page came in a content coding that cannot be decoded: " + transfer.contentEncoding;
    return std::string(curl_easy_strerror(code)) + (*detail ? std::string(": ") + detail : std::string());
}

// The kind of a failed transfer: what we ended or found ourselves first, else libcurl's code.
DownloadFailure FailureOf(CURLcode code, const Transfer& transfer)
{
    if (transfer.abortedAfterStop)
        return DownloadFailure::Stopped;
    if (transfer.tooLarge)
        return DownloadFailure::TooLarge;
    if (transfer.damaged)
        return DownloadFailure::Damaged;
    if (transfer.coding == BodyCoding::Unknown)
        return DownloadFailure::UnknownCoding;
    return FailureOfCurlCode(code);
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
    SystemProxy systemProxy;           // read once: the user's proxy settings (Windows)
    EnvironmentProxy environmentProxy; // read once: the *_proxy variables (elsewhere)
    bool compressed = false;
    std::string caFile;
    std::string user, password;
    HeaderList headers;
    std::unique_ptr<CURLSH, CurlShareDeleter> share;
    MultiHandle multi;
    EasyHandle easy;
    curl_socket_t keptSocket = CURL_SOCKET_BAD; // the connection kept from the last transfer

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
        SetFixedOptions(easy.get(), headers.get(), caFile);
        SetLimitOptions(easy.get(), limits);
        if (!user.empty() || !password.empty()) {
            curl_easy_setopt(easy.get(), CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(easy.get(), CURLOPT_PASSWORD, password.c_str());
        }
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, share.get());
        return easy.get();
    }

    CurlProxy ProxyFor(const std::string& url) const
    {
#ifdef _WIN32
        return CurlProxyFor(systemProxy, url);
#else
        return CurlProxyFor(environmentProxy, url);
#endif
    }

    // Closes the connection; the cookies stay.
    void Reset()
    {
        keptSocket = CURL_SOCKET_BAD;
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
    impl_->environmentProxy = ReadEnvironmentProxy();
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

std::string Downloader::ProxyFor(const std::string& url) const
{
    return impl_->ProxyFor(url).proxy;
}

void Downloader::SetCompressed(bool compressed)
{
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
    return true; // decoded here, with zlib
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
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return DownloadFailure::ConnectionLost;
    case CURLE_PARTIAL_FILE:
        return DownloadFailure::CutShort;
    case CURLE_BAD_CONTENT_ENCODING:
        return DownloadFailure::Damaged;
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
    if (impl_->keptSocket != CURL_SOCKET_BAD && BytesWaiting(impl_->keptSocket))
        impl_->Reset();
    CURL* h = impl_->Handle();
    if (!h) {
        result.error = "could not set up the HTTP client";
        result.failure = DownloadFailure::Other;
        return result;
    }
    Transfer transfer{ChunkWriter(body, impl_->limits.maxBodyBytes), stopRequested, impl_->limits.stopGrace};
    char detail[CURL_ERROR_SIZE] = {};
    SetRequestOptions(h, url, impl_->ProxyFor(url));
    SetCallbacks(h, transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = RunTransfer(impl_->multi.get(), h, impl_->keptSocket);
    const auto ended = Clock::now();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr); // `detail` goes out of scope
    // A transfer that fails midway keeps the chunks received so far; the caller reads what arrived.
    result.reachedSite = transfer.reachedSite;
    if (transfer.reachedSite)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0)
        result.retryAfterSeconds = static_cast<long long>(retryAfter);
    char* lastUrl = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &lastUrl) == CURLE_OK && lastUrl)
        result.host = HostOf(lastUrl);
    result.complete = code == CURLE_OK;
    if (result.complete && transfer.coding == BodyCoding::Compressed && transfer.decoder.CutShort()) {
        result.complete = false;
        result.error = "the page's compressed data was cut short";
        result.failure = DownloadFailure::CutShort;
        impl_->Reset(); // the connection is out of step with what the site meant to send
    }
    result.tooLarge = transfer.tooLarge;
    result.stopped = transfer.abortedAfterStop;
    if (code != CURLE_OK) {
        result.error = ErrorText(code, detail, transfer);
        result.failure = FailureOf(code, transfer);
    }
    if (result.failure == DownloadFailure::Certificate) {
        long verifyResult = 0;
        curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        result.certificate = CertificateCheckOf(verifyResult, detail);
        result.error = CertificateText(result.certificate, result.host) + " (" + result.error + ")";
    }
    if (transfer.leftLoopback && !leftLoopback_) {
        leftLoopback_ = true;
        pause_ = std::max(pause_, kSitePause);
    }
    result.leftLoopback = leftLoopback_;
    pauseEnds_ = ended + pause_;
    return result;
}

void Downloader::SetPause(std::chrono::milliseconds pause)
{
    pause_ = leftLoopback_ ? std::max(pause, kSitePause) : pause;
}

void Downloader::PauseAfterDownload(const std::atomic<bool>& stopRequested) const
{
    WaitUntilUnlessStopped(pauseEnds_, stopRequested);
}

void WaitUnlessStopped(std::chrono::milliseconds wait, const std::atomic<bool>& stopRequested)
{
    WaitUntilUnlessStopped(Clock::now() + wait, stopRequested);
}

void WaitUntilUnlessStopped(Clock::time_point deadline, const std::atomic<bool>& stopRequested)
{
    // Sleeps to the deadline itself in steps of at most kPausePollInterval, looking at the stop
    // request between them.
    while (!stopRequested.load()) {
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_until(std::min(deadline, now + kPausePollInterval));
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

Status CheckCertificateAuthorities(const std::string& file)
{
    const std::filesystem::path path = PathFromUtf8(file);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return Fail(Wording{"the certificate file %1 does not exist", "証明書のファイル %1 がありません", {file}});
    if (std::filesystem::is_directory(status))
        return Fail(Wording{"%1 is a folder, not a certificate file",
                            "%1 はフォルダです。証明書のファイルを指定してください",
                            {file}});
    if (!std::filesystem::is_regular_file(status))
        return Fail(Wording{"%1 is not a regular file", "%1 は通常のファイルではありません", {file}});
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(Wording{"cannot read the certificate file %1", "証明書のファイル %1 を読めません", {file}});
    constexpr std::size_t kLongestRead = 16u << 20; // far more than any bundle of authorities
    std::string text(kLongestRead, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.empty())
        return Fail(Wording{"the certificate file %1 is empty", "証明書のファイル %1 は空です", {file}});
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return Fail(Wording{"%1 holds no certificate in PEM form (-----BEGIN CERTIFICATE-----)",
                            "%1 には PEM 形式の証明書（-----BEGIN CERTIFICATE-----）がありません",
                            {file}});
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

namespace {

std::string HostOf(const std::string& url)
{
    EnsureCurlGlobalInit();
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    return UrlPart(parsed.get(), CURLUPART_HOST);
}

} // namespace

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
