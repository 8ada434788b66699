#pragma once
// The proxy libcurl uses for a download, chosen from the user's system settings (common/platform.h).

#include <string>
#include <string_view>

#include "common/platform.h"

namespace tovaro {

// What libcurl takes: `proxy` for CURLOPT_PROXY (empty: direct, and the *_proxy environment variables
// ignored) and `noProxy` for CURLOPT_NOPROXY (empty: not set).
struct CurlProxy {
    std::string proxy;
    std::string noProxy;
};

// The proxy for `url` from the system's settings. A plain "host:port" serves every scheme; the
// per-scheme form ("http=a:1;https=b:2;socks=c:3") gives the entry of the URL's scheme, else SOCKS,
// else none. The bypass list becomes libcurl's: "*.example.com" a domain, "10.1.*" an address range,
// "<local>" (hosts without a dot) the loopback names; other wildcards cannot be expressed and are
// left out. Loopback always goes direct. No system proxy: direct, as on Linux. Never fails.
CurlProxy CurlProxyFor(const SystemProxy& system, std::string_view url);

} // namespace tovaro
