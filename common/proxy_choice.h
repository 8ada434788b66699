#pragma once
// The proxy libcurl uses for a download, chosen from the user's system settings (common/platform.h).

#include <string>
#include <string_view>

#include "common/platform.h"

namespace tovaro {

// What libcurl takes: `proxy` for CURLOPT_PROXY (empty: direct, and the *_proxy environment variables
// ignored) and `noProxy` for CURLOPT_NOPROXY (empty: not set). With `fromEnvironment` CURLOPT_PROXY
// stays unset, so that libcurl takes the environment's proxy for each request, a redirect's
// included; `proxy` then names the one for the URL asked for.
struct CurlProxy {
    std::string proxy;
    std::string noProxy;
    bool fromEnvironment = false;
};

// The proxy variables of the environment, as libcurl reads them: http_proxy (lower case only),
// https_proxy or HTTPS_PROXY, all_proxy or ALL_PROXY, no_proxy or NO_PROXY (the lower-case name first).
struct EnvironmentProxy {
    std::string http, https, all, noProxy;
};
EnvironmentProxy ReadEnvironmentProxy();

// The proxy for `url` from the system's settings. A plain "host:port" serves every scheme; the
// per-scheme form ("http=a:1;https=b:2;socks=c:3") gives the entry of the URL's scheme, else SOCKS,
// else none. The bypass list becomes libcurl's: "*.example.com" a domain, "10.1.*" an address range,
// "<local>" (hosts without a dot) the loopback names; other wildcards cannot be expressed and are
// left out. Loopback (IsLoopbackUrl) always goes direct, a redirect to it too. No system proxy: direct, as on Linux.
// Never fails.
CurlProxy CurlProxyFor(const SystemProxy& system, std::string_view url);

// The proxy for `url` from the environment (Linux), as libcurl chooses it: the scheme's variable,
// else all_proxy; none for a host that no_proxy names ("*" all, a domain and its subdomains, an
// address or an address range "10.0.0.0/8"), and none for loopback, which always goes direct.
CurlProxy CurlProxyFor(const EnvironmentProxy& environment, std::string_view url);

} // namespace tovaro
