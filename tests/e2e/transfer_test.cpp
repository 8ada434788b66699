// tovaro-cli's connection to the site as the site sees it: one TCP connection for a whole run, over
// http and https, and with --compressed the same rows from fewer bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

namespace fs = std::filesystem;

// Three searches; with this seed about twenty detail pages.
const std::vector<std::string> kSearch{"--place", "北海道", "--place",    "青森県",
                                       "--place", "岩手県", "--category", "0"};
// The https case hands this certificate to the site as its own and to the CLI as the only CA file,
// so a self-signed site is accepted.
const std::string kCertDir = TOVARO_TEST_CERT_DIR;

// The name becomes the test's suffix and the run folders' prefix; https adds the TLS arguments to
// both sides.
struct TransferCase {
    const char* name;
    bool https;
};

class CliTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(CliTransfer, OneConnectionPerRunAndTheSameRowsCompressed)
{
    if (CliIsWindowsBuild())
        GTEST_SKIP() << "the certificate and the connection count are the native build's";
    std::vector<std::string> siteArgs{"--seed", "3", "--max-postings", "8"};
    std::vector<std::string> cliArgs = kSearch;
    if (GetParam().https) {
        siteArgs.insert(siteArgs.end(),
                        {"--tls-cert", kCertDir + "/selfsigned.crt", "--tls-key", kCertDir + "/selfsigned.key"});
        cliArgs.insert(cliArgs.end(), {"--ca-file", kCertDir + "/selfsigned.crt"});
    }
    RunDir plain(std::string(GetParam().name) + "-plain");
    RunDir compressed(std::string(GetParam().name) + "-gzip");
    // Both logs sit in the plain run's folder and are written by the one site across both runs, so
    // their counts add up: 1 connection after the plain run, 2 after the compressed one.
    const fs::path connections = plain.appDir / "connections.log";
    const fs::path requests = plain.appDir / "requests.log";
    siteArgs.insert(siteArgs.end(), {"--connection-log", connections.string(), "--request-log", requests.string()});
    SampleSite site(plain.truth, siteArgs);
    // An rfind at 0 tests the prefix, so a site that came up on the wrong scheme stops the test
    // here.
    ASSERT_EQ(site.BaseUrl().rfind(GetParam().https ? "https://" : "http://", 0), 0u);

    CliResult result = RunCli(plain.Args(site.BaseUrl(), cliArgs));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // More than ten requests over a single logged connection shows the connection is reused.
    EXPECT_GT(CountLines(requests), 10u);
    EXPECT_EQ(CountLines(connections), 1u) << "one connection for the whole run";
    ExpectRowsEqualTruth(ReadCsv(plain.out), ServedDetailPages(ReadTruth(plain.truth)));

    // cliArgs still holds any --ca-file, so --compressed is the only difference between the runs.
    cliArgs.push_back("--compressed");
    result = RunCli(compressed.Args(site.BaseUrl(), cliArgs));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(CountLines(connections), 2u) << "one connection for the compressed run";
    EXPECT_EQ(ReadFile(compressed.out), ReadFile(plain.out)) << "the same rows, byte for byte";
}

// The lambda names each instance after its name field, such as .../Http and .../Https.
INSTANTIATE_TEST_SUITE_P(Site, CliTransfer, ::testing::Values(TransferCase{"Http", false}, TransferCase{"Https", true}),
                         [](const ::testing::TestParamInfo<TransferCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tovaro::e2e
