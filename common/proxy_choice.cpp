/*
 * Works out, for one URL, the values a CurlProxy gives libcurl, either from the proxy environment
 * variables or from the system's proxy settings. The environment path picks the scheme's variable
 * or all_proxy and checks the URL's host against no_proxy itself, through HostOfUrl, Bypassed and
 * AddressInRange, in libcurl's way. The system path reads the single or per-scheme setting with
 * ChooseProxy and rewrites the bypass list into libcurl's syntax with NoProxyList and
 * AddressRange. Both send loopback URLs direct and start the lists they build with kLoopback,
 * except for a no_proxy of "*".
 */
#include "common/proxy_choice.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/download.h"
#include "common/text_helpers.h"

namespace tovaro {

namespace {

// Every loopback form the program counts as loopback (IsLoopbackUrl), in libcurl's bypass list:
// 127.0.0.0/8, ::1 and the IPv4-mapped 127.0.0.0/8.
constexpr std::string_view kLoopback = "localhost,127.0.0.0/8,::1,::ffff:127.0.0.0/104";

// Splits at any of `separators`, dropping empty pieces and surrounding blanks.
std::vector<std::string_view> Pieces(std::string_view text, std::string_view separators)
{
    // Runs while start <= size so the piece after the last separator is seen; "a; b;" with "; "
    // gives {"a", "b"}. Only spaces are trimmed.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ')
            piece.remove_suffix(1);
        if (!piece.empty())
            out.push_back(piece);
        start = end + 1;
    }
    return out;
}

std::string WithScheme(std::string_view proxy, std::string_view scheme)
{
    if (proxy.find("://") != std::string_view::npos)
        return std::string(proxy);
    return std::string(scheme) + "://" + std::string(proxy);
}

std::string ChooseProxy(std::string_view setting, std::string_view urlScheme)
{
    if (setting.find('=') == std::string_view::npos) {
        const auto all = Pieces(setting, "; ");
        return all.empty() ? std::string() : WithScheme(all.front(), "http");
    }
    std::string socks;
    for (std::string_view entry : Pieces(setting, "; ")) {
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view scheme = entry.substr(0, eq);
        const std::string_view proxy = entry.substr(eq + 1);
        if (proxy.empty())
            continue;
        if (scheme == urlScheme)
            return WithScheme(proxy, "http");
        if (scheme == "socks")
            socks = WithScheme(proxy, "socks4");
    }
    return socks;
}

// A numeric "a.b.*" pattern as an address range ("a.b.0.0/16"); empty when it is not one.
std::string AddressRange(std::string_view pattern)
{
    if (!pattern.ends_with(".*"))
        return {};
    const auto octets = Pieces(pattern.substr(0, pattern.size() - 2), ".");
    if (octets.empty() || octets.size() > 3)
        return {};
    std::string range;
    for (std::string_view o : octets) {
        if (o.size() > 3 || o.find_first_not_of("0123456789") != std::string_view::npos)
            return {};
        range += std::string(o) + ".";
    }
    for (std::size_t i = octets.size(); i < 4; ++i)
        range += "0.";
    // Drops the trailing dot before the prefix length, 8 bits per octet given.
    range.pop_back();
    return range + "/" + std::to_string(octets.size() * 8);
}

std::string NoProxyList(std::string_view bypass)
{
    std::string list(kLoopback);
    for (std::string_view entry : Pieces(bypass, ";, \t")) {
        std::string item;
        if (entry == "<local>")
            continue; // loopback is always in the list; bare host names have no libcurl form
        if (entry.starts_with("*.") && entry.find('*', 1) == std::string_view::npos)
            item = std::string(entry.substr(1));
        else if (entry.find('*') == std::string_view::npos)
            item = std::string(entry);
        else
            item = AddressRange(entry);
        if (!item.empty())
            list += "," + item;
    }
    return list;
}

std::string EnvironmentValue(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return value;
    return {};
}

// The host of `url`, lower case, without brackets or a trailing dot; empty when it does not parse.
std::string HostOfUrl(std::string_view url)
{
    const std::size_t slashes = url.find("://");
    std::string_view rest = slashes == std::string_view::npos ? url : url.substr(slashes + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    std::string_view host = rest;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        host = close == std::string_view::npos ? std::string_view() : rest.substr(1, close - 1);
    } else
        host = rest.substr(0, rest.find(':'));
    std::string lower = ToLowerAscii(std::string(host));
    if (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    return lower;
}

// Whether the address `host` lies in `entry` ("a.b.c.d", "a.b.c.d/n", "::1", "fd00::/8").
bool AddressInRange(const std::string& host, std::string_view entry)
{
    const std::size_t slash = entry.find('/');
    const std::string network(entry.substr(0, slash));
    for (const int family : {AF_INET, AF_INET6}) {
        unsigned char a[16], b[16];
        // Host and network must parse in the same family, so a host name or a mixed pair never
        // matches here.
        if (inet_pton(family, host.c_str(), a) != 1 || inet_pton(family, network.c_str(), b) != 1)
            continue;
        const int bytes = family == AF_INET ? 4 : 16;
        int bits = bytes * 8;
        // Without '/' the whole address must match.
        if (slash != std::string_view::npos)
            bits = std::atoi(std::string(entry.substr(slash + 1)).c_str());
        if (bits < 0 || bits > bytes * 8)
            return false;
        const int whole = bits / 8, rest = bits % 8;
        if (std::memcmp(a, b, static_cast<std::size_t>(whole)) != 0)
            return false;
        return rest == 0 || ((a[whole] ^ b[whole]) & (0xff00 >> rest) & 0xff) == 0;
    }
    return false;
}

// Whether a no_proxy list names `host`, as libcurl reads the list.
bool Bypassed(std::string_view noProxy, const std::string& host)
{
    if (noProxy == "*")
        return true;
    for (std::string_view entry : Pieces(noProxy, ", \t")) {
        if (AddressInRange(host, entry))
            return true;
        // A leading dot is dropped, then the name matches itself and its subdomains: "corp.com"
        // covers "a.corp.com" but not "xcorp.com".
        if (entry.starts_with('.'))
            entry.remove_prefix(1);
        const std::string name = ToLowerAscii(std::string(entry));
        if (!name.empty() && (host == name || (host.size() > name.size() && host.ends_with("." + name))))
            return true;
    }
    return false;
}

} // namespace

EnvironmentProxy ReadEnvironmentProxy()
{
    // The order follows EnvironmentProxy's fields: http, https, all, noProxy.
    return {EnvironmentValue({"http_proxy"}), EnvironmentValue({"https_proxy", "HTTPS_PROXY"}),
            EnvironmentValue({"all_proxy", "ALL_PROXY"}), EnvironmentValue({"no_proxy", "NO_PROXY"})};
}

CurlProxy CurlProxyFor(const EnvironmentProxy& environment, std::string_view url)
{
    CurlProxy out;
    // Loopback goes direct whatever the variables say; libcurl's bypass list would miss some forms
    // of it ([::ffff:127.0.0.1]).
    if (IsLoopbackUrl(std::string(url)))
        return out;
    out.fromEnvironment = true;
    // "*" stays alone; otherwise the variable's entries follow kLoopback, so "corp" gives
    // kLoopback + ",corp".
    out.noProxy = environment.noProxy == "*" ? std::string("*") : std::string(kLoopback);
    if (!environment.noProxy.empty() && environment.noProxy != "*")
        out.noProxy += "," + environment.noProxy;
    const std::string lowerUrl = ToLowerAscii(std::string(url));
    // Lower-casing makes the scheme test case-blind; any other scheme gets out.proxy, still empty,
    // so all_proxy applies.
    const std::string& proxy = lowerUrl.starts_with("https://")  ? environment.https
                               : lowerUrl.starts_with("http://") ? environment.http
                                                                 : out.proxy;
    const std::string& chosen = proxy.empty() ? environment.all : proxy;
    if (!chosen.empty() && !Bypassed(out.noProxy, HostOfUrl(url)))
        out.proxy = WithScheme(chosen, "http");
    return out;
}

CurlProxy CurlProxyFor(const SystemProxy& system, std::string_view url)
{
    const std::size_t colon = url.find("://");
    // A URL without "://" counts as http; the scheme is lower-cased for ChooseProxy.
    std::string scheme(colon == std::string_view::npos ? "http" : url.substr(0, colon));
    for (char& c : scheme)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    CurlProxy out;
    if (IsLoopbackUrl(std::string(url)))
        return out; // direct, as libcurl's bypass list would not see every form of loopback
    out.proxy = ChooseProxy(system.proxy, scheme);
    // A bypass list only goes with a proxy; with none both fields stay empty, which is direct.
    if (!out.proxy.empty())
        out.noProxy = NoProxyList(system.bypass);
    return out;
}

} // namespace tovaro
