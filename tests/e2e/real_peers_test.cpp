// tovaro-cli against real server software: nginx in front of the sample site (keep-alive limits,
// gzip asked for and sent unasked, TLS certificates refused for each reason, a redirect loop) and
// squid as the proxy that alone knows the site's name. Missing programs fail the tests: they are
// part of the suite (scripts/install-deps.sh installs them).

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "real_peers.h"

namespace tovaro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kSiteArgs{"--seed", "3", "--max-postings", "8"};
const std::vector<std::string> kSearch{"--place", "北海道", "--place", "青森県", "--category", "0"};

void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::string Port(int port)
{
    return std::to_string(port);
}

// nginx's configuration with `servers` inside its http block; every path it writes lies in `dir`.
std::string NginxConfig(const fs::path& dir, const std::string& servers)
{
    const std::string d = dir.string();
    return std::string("worker_processes 1;\n") + (::geteuid() == 0 ? "user root;\n" : "") + "pid " + d +
           "/nginx.pid;\nerror_log " + d +
           "/error.log info;\nevents { worker_connections 64; }\nhttp {\n"
           "  log_format peer '$server_port $status $sent_http_content_encoding $request_uri';\n"
           "  access_log " +
           d +
           "/access.log peer;\n"
           "  client_body_temp_path " +
           d + "/body;\n  proxy_temp_path " + d +
           "/proxy;\n"
           "  fastcgi_temp_path " +
           d + "/fastcgi;\n  uwsgi_temp_path " + d +
           "/uwsgi;\n"
           "  scgi_temp_path " +
           d + "/scgi;\n" + servers + "}\n";
}

// A server block on 127.0.0.1:`port` that passes every request on to `upstream` with the client's
// Host, so that the site's links lead back to the front (`extra` goes into the server block,
// `headers` into the location).
std::string ProxyServer(int port, const std::string& upstream, const std::string& extra = {},
                        const std::string& headers = {})
{
    return "  server {\n    listen 127.0.0.1:" + Port(port) + ";\n    keepalive_requests 2;\n" + extra +
           "    location / {\n      proxy_pass " + upstream +
           ";\n      proxy_http_version 1.1;\n"
           "      proxy_set_header Connection \"\";\n      proxy_set_header Host $http_host;\n" +
           headers + "    }\n  }\n";
}

// The file's bytes with the addresses of `from` written as `to`'s.
std::string WithBase(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// nginx started on `config` in `dir`; the test fails when nginx is missing or does not come up.
std::unique_ptr<Peer> StartNginx(const fs::path& dir, const std::string& config, int port)
{
    const fs::path program = NginxProgram();
    if (program.empty()) {
        ADD_FAILURE() << "nginx is missing: install nginx-light (scripts/install-deps.sh)";
        return nullptr;
    }
    WriteText(dir / "nginx.conf", config);
    auto peer = std::make_unique<Peer>(std::vector<std::string>{program.string(), "-p", dir.string(), "-e",
                                                                (dir / "error.log").string(), "-c",
                                                                (dir / "nginx.conf").string(), "-g", "daemon off;"},
                                       port, dir / "nginx.out");
    EXPECT_TRUE(peer->Started()) << ReadFile(dir / "error.log") << ReadFile(dir / "nginx.out");
    return peer->Started() ? std::move(peer) : nullptr;
}

// The rows through nginx equal the sample site's byte for byte: with two requests a connection,
// with gzip asked for, and with gzip the request did not ask for.
TEST(CliRealPeers, RowsThroughNginxEqualTheSampleSites)
{
    RunDir direct("peers-direct");
    SampleSite site(direct.truth, kSiteArgs);
    CliResult result = RunCli(direct.Args(site.BaseUrl(), kSearch));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::string expected = ReadFile(direct.out);

    PeerFolder dir("nginx");
    const int plain = FreeLoopbackPort(), gzip = FreeLoopbackPort(), unasked = FreeLoopbackPort();
    const std::string servers = ProxyServer(plain, site.BaseUrl()) +
                                ProxyServer(gzip, site.BaseUrl(),
                                            "    gzip on;\n    gzip_min_length 1;\n    gzip_proxied any;\n",
                                            "      proxy_set_header Accept-Encoding \"\";\n") +
                                ProxyServer(unasked, "http://127.0.0.1:" + Port(gzip), "",
                                            "      proxy_set_header Accept-Encoding gzip;\n");
    const auto nginx = StartNginx(dir.Path(), NginxConfig(dir.Path(), servers), unasked);
    ASSERT_TRUE(nginx);

    struct Case {
        const char* name;
        int port;
        bool compressed;
    };
    const Case cases[] = {{"keep-alive, 2 requests a connection", plain, false},
                          {"gzip asked for", gzip, true},
                          {"gzip sent unasked", unasked, false}};
    for (const Case& c : cases) {
        RunDir run(std::string("peers-") + Port(c.port));
        std::vector<std::string> args = kSearch;
        if (c.compressed)
            args.push_back("--compressed");
        const std::string front = "http://127.0.0.1:" + Port(c.port);
        result = RunCli(run.Args(front, args));
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.stderrText;
        EXPECT_TRUE(WithBase(ReadFile(run.out), front, site.BaseUrl()) == expected) << c.name << ": rows differ";
    }
    const fs::path log = dir.Path() / "access.log";
    EXPECT_GT(CountOccurrences(log, Port(unasked) + " 200 gzip "), 10u) << "the pages came compressed unasked";
    EXPECT_GT(CountOccurrences(log, Port(gzip) + " 200 gzip "), 10u);
}

// Certificates made here: an authority, and for 127.0.0.1 a good one, an expired one and one for
// another host, all signed by it.
void MakeCertificates(const fs::path& dir)
{
    const std::string d = "'" + dir.string() + "'";
    const fs::path log = dir / "openssl.log";
    const std::string key = "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 ";
    const std::string sign = "openssl x509 -req -CA " + d + "/ca.crt -CAkey " + d + "/ca.key -CAcreateserial ";
    WriteText(dir / "ip.ext", "subjectAltName=IP:127.0.0.1\n");
    WriteText(dir / "other.ext", "subjectAltName=DNS:elsewhere.test\n");
    ASSERT_TRUE(RunShell("openssl req -x509 -newkey rsa:2048 -nodes -subj '/CN=Peers Test Authority' -days 2 -keyout " +
                             d + "/ca.key -out " + d + "/ca.crt",
                         log))
        << ReadFile(log);
    for (const auto& [name, days, ext] :
         {std::tuple{"good", "2", "ip"}, {"expired", "-1", "ip"}, {"other", "2", "other"}})
        ASSERT_TRUE(RunShell(key + "-keyout " + d + "/" + name + ".key -out " + d + "/" + name + ".csr && " + sign +
                                 "-days " + days + " -extfile " + d + "/" + ext + ".ext -in " + d + "/" + name +
                                 ".csr -out " + d + "/" + name + ".crt",
                             log))
            << ReadFile(log);
}

std::string TlsServer(const fs::path& dir, int port, const std::string& name, const std::string& upstream)
{
    const std::string d = dir.string();
    return "  server {\n    listen 127.0.0.1:" + Port(port) + " ssl;\n    ssl_certificate " + d + "/" + name +
           ".crt;\n    ssl_certificate_key " + d + "/" + name + ".key;\n    location / { proxy_pass " + upstream +
           "; }\n  }\n";
}

// A certificate the trust store refuses is final and named: one attempt (a retry would wait 2 s),
// exit 9, and the message says which check refused it, the site and what to do. The same server
// with its authority named (--ca-file) is trusted.
TEST(CliRealPeers, RefusedCertificatesAreFinalAndNamed)
{
    if (CliIsWindowsBuild())
        GTEST_SKIP() << "Wine's Schannel takes no authority file and does not verify as Windows does";
    PeerFolder dir("tls");
    MakeCertificates(dir.Path());
    if (HasFatalFailure())
        return;
    RunDir trusted("peers-tls");
    SampleSite site(trusted.truth, {"--seed", "3", "--max-postings", "2"});
    const int good = FreeLoopbackPort(), expired = FreeLoopbackPort(), other = FreeLoopbackPort();
    const auto nginx = StartNginx(dir.Path(),
                                  NginxConfig(dir.Path(),
                                              TlsServer(dir.Path(), good, "good", site.BaseUrl()) +
                                                  TlsServer(dir.Path(), expired, "expired", site.BaseUrl()) +
                                                  TlsServer(dir.Path(), other, "other", site.BaseUrl())),
                                  other);
    ASSERT_TRUE(nginx);
    const std::string ca = (dir.Path() / "ca.crt").string();
    const std::vector<std::string> search{"--place", "北海道", "--category", "0"};

    std::vector<std::string> args = search;
    args.insert(args.end(), {"--ca-file", ca});
    CliResult result = RunCli(trusted.Args("https://127.0.0.1:" + Port(good), args));
    EXPECT_EQ(result.status, 0) << result.stderrText;

    struct Case {
        const char* name;
        int port;
        bool caFile;
        std::string words;
    };
    const Case cases[] = {
        {"unknown authority", good, false, "it is not signed by an authority this computer trusts"},
        {"expired", expired, true, "it has expired or is not yet valid"},
        {"another host", other, true, "it was issued for another host name"},
    };
    for (const Case& c : cases) {
        RunDir run(std::string("peers-tls-") + Port(c.port));
        const std::string base = "https://127.0.0.1:" + Port(c.port);
        std::vector<std::string> more{"--out", run.out.string(), "--app-dir", run.appDir.string(), "--base-url",
                                      base,    "--pace-ms",      "0"};
        more.insert(more.end(), search.begin(), search.end());
        if (c.caFile)
            more.insert(more.end(), {"--ca-file", ca});
        const auto began = std::chrono::steady_clock::now();
        result = RunCli(more);
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(result.status, 9) << c.name << ": " << result.stderrText;
        EXPECT_NE(result.stderrText.find("the site's certificate was refused: " + c.words + ": " + base),
                  std::string::npos)
            << c.name << ": " << result.stderrText;
        EXPECT_NE(result.stderrText.find("nothing was retried"), std::string::npos) << result.stderrText;
        EXPECT_LT(took, 2s) << c.name << ": tried again";
    }
}

// A site whose name only the proxy knows (squid's own hosts file) is reached through http_proxy,
// and every request goes through it.
TEST(CliRealPeers, ProxyFromTheEnvironmentAloneReachesTheSite)
{
    if (CliIsWindowsBuild())
        GTEST_SKIP() << "the Windows build takes the system's proxy settings, not the environment's";
    const fs::path program = SquidProgram();
    ASSERT_FALSE(program.empty()) << "squid is missing: install squid (scripts/install-deps.sh)";
    const std::vector<std::string> search{"--place", "北海道", "--category", "0"};
    RunDir direct("peers-squid-direct");
    SampleSite site(direct.truth, {"--seed", "3", "--max-postings", "2"});
    CliResult result = RunCli(direct.Args(site.BaseUrl(), search));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::size_t directRequests = RequestsServed(direct.truth);
    RunDir run("peers-squid");
    const std::string sitePort = PortOf(site.BaseUrl());
    PeerFolder dir("squid");
    const std::string d = dir.Path().string();
    const int port = FreeLoopbackPort();
    WriteText(dir.Path() / "hosts", "127.0.0.1 tovaro-peers.test\n");
    WriteText(dir.Path() / "squid.conf", "http_port 127.0.0.1:" + Port(port) + "\npid_filename " + d +
                                             "/squid.pid\ncache_log " + d + "/cache.log\naccess_log stdio:" + d +
                                             "/access.log\ncache_store_log none\ncoredump_dir " + d + "\nhosts_file " +
                                             d +
                                             "/hosts\nshutdown_lifetime 0 seconds\n"
                                             "netdb_filename none\ncache deny all\nhttp_access allow all\n");
    Peer squid({program.string(), "-N", "-f", d + "/squid.conf"}, port, dir.Path() / "squid.out");
    ASSERT_TRUE(squid.Started()) << ReadFile(dir.Path() / "cache.log") << ReadFile(dir.Path() / "squid.out");

    const std::string named = "http://tovaro-peers.test:" + sitePort;
    ::setenv("http_proxy", ("http://127.0.0.1:" + Port(port)).c_str(), 1);
    std::vector<std::string> args{"--out", run.out.string(), "--app-dir", run.appDir.string(), "--base-url", named};
    args.insert(args.end(), search.begin(), search.end());
    result = RunCli(args);
    ::unsetenv("http_proxy");
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(WithBase(ReadFile(run.out), named, site.BaseUrl()) == ReadFile(direct.out)) << "rows differ";
    const std::size_t requests = RequestsServed(direct.truth) - directRequests; // the site's truth is shared
    EXPECT_EQ(requests, directRequests);
    EXPECT_EQ(CountOccurrences(dir.Path() / "access.log", named + "/"), requests)
        << "every request went through the proxy";
}

// A redirect loop costs at most 6 requests an attempt: the address and 5 redirects.
TEST(CliRealPeers, RedirectLoopStopsAfterFiveRedirects)
{
    PeerFolder dir("loop");
    const int port = FreeLoopbackPort();
    const auto nginx = StartNginx(dir.Path(),
                                  NginxConfig(dir.Path(), "  server {\n    listen 127.0.0.1:" + Port(port) +
                                                              ";\n    location / { return 302 $uri; }\n  }\n"),
                                  port);
    ASSERT_TRUE(nginx);
    RunDir run("peers-loop");
    const CliResult result = RunCli(
        run.Args("http://127.0.0.1:" + Port(port), {"--place", "北海道", "--category", "0"}));
    EXPECT_NE(result.status, 0) << result.stderrText;
    const std::size_t requests = CountLines(dir.Path() / "access.log");
    EXPECT_GE(requests, 6u);
    EXPECT_EQ(requests % 6, 0u) << requests << " requests";
    EXPECT_LE(requests, 18u) << "three attempts at the list page at most";
}

} // namespace
} // namespace tovaro::e2e
