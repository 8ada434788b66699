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
        {"proxy:8080", "http://127.0.0.2:80/", ""},                        // loopback: direct
        {"proxy:8080", "http://[::ffff:127.0.0.1]/", ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(CurlProxyFor(SystemProxy{c.proxy, ""}, c.url).proxy, c.expected) << c.proxy << " / " << c.url;
}

TEST(CurlProxyFor, BypassListInLibcurlsForm)
{
    struct Case {
        std::string bypass, noProxy;
    };
    // clang-format off
    const Case cases[] = {
        {"", "localhost,127.0.0.0/8,::1,::ffff:127.0.0.0/104"},
        {"<local>", "localhost,127.0.0.0/8,::1,::ffff:127.0.0.0/104"},
        {"*.corp.example;intra", "localhost,127.0.0.0/8,::1,::ffff:127.0.0.0/104,.corp.example,intra"},
        {"10.*; 192.168.1.*", "localhost,127.0.0.0/8,::1,::ffff:127.0.0.0/104,10.0.0.0/8,192.168.1.0/24"},
        {"a*b.jp;*.*.jp;1.2.3.4.5.*", "localhost,127.0.0.0/8,::1,::ffff:127.0.0.0/104"},                     // no libcurl form
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(CurlProxyFor(SystemProxy{"p:1", c.bypass}, "http://a.jp/").noProxy, c.noProxy) << c.bypass;
    EXPECT_EQ(CurlProxyFor(SystemProxy{"", "intra"}, "http://a.jp/").noProxy, ""); // direct: no list at all
}

// The environment's variables chosen as libcurl chooses them; loopback and the hosts that no_proxy
// names go direct.
TEST(CurlProxyFor, TakesTheEnvironmentsProxyForTheUrl)
{
    struct Case {
        EnvironmentProxy env;
        std::string url, expected;
    };
    // clang-format off
    const Case cases[] = {
        {{}, "http://a.jp/", ""},
        {{"p:3128", "", "", ""}, "http://a.jp/", "http://p:3128"},
        {{"p:3128", "", "", ""}, "https://a.jp/", ""},                                // http_proxy is for http only
        {{"p:3128", "https://s:443", "", ""}, "https://a.jp/", "https://s:443"},
        {{"", "", "socks5://all:1080", ""}, "https://a.jp/", "socks5://all:1080"},    // all_proxy for the rest
        {{"p:1", "", "a:2", ""}, "http://a.jp/", "http://p:1"},
        {{"p:1", "", "", ""}, "http://localhost:8080/", ""},                          // loopback, every form
        {{"p:1", "", "", ""}, "http://127.9.9.9/", ""},
        {{"p:1", "", "", ""}, "http://[::1]:80/", ""},
        {{"p:1", "", "", ""}, "http://[::ffff:127.0.0.1]/", ""},
        {{"p:1", "", "", "a.jp"}, "http://a.jp/", ""},                                // no_proxy: the domain
        {{"p:1", "", "", ".a.jp"}, "http://www.a.jp/", ""},                           // ... and below it
        {{"p:1", "", "", "a.jp"}, "http://aa.jp/", "http://p:1"},
        {{"p:1", "", "", "x.jp, 10.0.0.0/8"}, "http://10.1.2.3/", ""},                // an address range
        {{"p:1", "", "", "*"}, "http://a.jp/", ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(CurlProxyFor(c.env, c.url).proxy, c.expected) << c.url << " no_proxy=" << c.env.noProxy;
    EXPECT_EQ(CurlProxyFor(EnvironmentProxy{"p:1", "", "", "intra"}, "http://a.jp/").noProxy,
              "localhost,127.0.0.0/8,::1,::ffff:127.0.0.0/104,intra");
}

} // namespace
} // namespace tovaro
