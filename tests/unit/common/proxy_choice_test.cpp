#include "common/proxy_choice.h"

#include <gtest/gtest.h>

namespace tovaro {
namespace {

TEST(CurlProxyFor, TakesTheSystemSettingForTheUrlsScheme)
{
    struct Case {
        std::string proxy, url, expected;
    };
    // clang-format off
    const Case cases[] = {
        {"", "http://a.jp/", ""},                                          // none: direct
        {"proxy:8080", "https://a.jp/", "http://proxy:8080"},             // one for every scheme
        {"http://proxy:8080", "http://a.jp/", "http://proxy:8080"},
        {"http=p1:80;https=p2:443", "https://a.jp/", "http://p2:443"},
        {"http=p1:80;https=p2:443", "HTTP://a.jp/", "http://p1:80"},
        {"http=p1:80 socks=s:1080", "https://a.jp/", "socks4://s:1080"},  // no https entry: SOCKS
        {"ftp=f:21", "https://a.jp/", ""},                                // nothing for https
        {"https=;http=p1:80", "https://a.jp/", ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(CurlProxyFor({c.proxy, ""}, c.url).proxy, c.expected) << c.proxy << " / " << c.url;
}

TEST(CurlProxyFor, BypassListInLibcurlsForm)
{
    struct Case {
        std::string bypass, noProxy;
    };
    // clang-format off
    const Case cases[] = {
        {"", "localhost,127.0.0.1,::1"},
        {"<local>", "localhost,127.0.0.1,::1"},
        {"*.corp.example;intra", "localhost,127.0.0.1,::1,.corp.example,intra"},
        {"10.*; 192.168.1.*", "localhost,127.0.0.1,::1,10.0.0.0/8,192.168.1.0/24"},
        {"a*b.jp;*.*.jp;1.2.3.4.5.*", "localhost,127.0.0.1,::1"},                     // no libcurl form
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(CurlProxyFor({"p:1", c.bypass}, "http://a.jp/").noProxy, c.noProxy) << c.bypass;
    EXPECT_EQ(CurlProxyFor({"", "intra"}, "http://a.jp/").noProxy, ""); // direct: no list at all
}

} // namespace
} // namespace tovaro
