// The Windows build against the Linux build: on the same site, with the same conditions, both write
// the same CSV bytes, into a folder whose name is Japanese. Runs when the program under test is the
// Windows build (TOVARO_E2E_CLI); the Linux build is the one beside the suite.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform.h"
#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::optional<int> RunProgram(const std::vector<std::string>& command, const fs::path& stderrFile)
{
    Child child(command, false, stderrFile);
    return child.Wait(3min);
}

// The first byte at which two texts differ, for the failure message.
std::size_t FirstDifference(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

TEST(WindowsBuild, WritesTheLinuxBuildsBytes)
{
    if (!CliIsWindowsBuild())
        GTEST_SKIP() << "the program under test is the Linux build";
    RunDir run("windows-bytes");
    // Quotes and markup in values, characters without a code-page form, and a result list of pages.
    SampleSite site(run.truth,
                    {"--seed", "13", "--max-postings", "20", "--markup-rate", "0.5", "--odd-chars-rate", "0.3"});
    const fs::path folder = run.appDir / PathFromUtf8("出力 データ");
    fs::create_directories(folder);
    const fs::path linuxCsv = folder / PathFromUtf8("求人_linux.csv");
    const fs::path windowsCsv = folder / PathFromUtf8("求人_windows.csv");
    // Every place of the list in one category: some 150 rows.
    std::vector<std::string> conditions{"--app-dir", run.appDir.string(), "--base-url", site.BaseUrl()};
    for (const char* word : {"--pace-ms", "0", "--retry-delay-ms", "0", "--all-places", "--category", "0"})
        conditions.push_back(word);

    std::vector<std::string> onLinux{(kBinDir / "tovaro-cli").string(), "--out", PathToUtf8(linuxCsv)};
    onLinux.insert(onLinux.end(), conditions.begin(), conditions.end());
    ASSERT_EQ(RunProgram(onLinux, run.appDir / "linux.err"), 0) << ReadFile(run.appDir / "linux.err");
    std::vector<std::string> onWindows{"--out", PathToUtf8(windowsCsv)};
    onWindows.insert(onWindows.end(), conditions.begin(), conditions.end());
    ASSERT_EQ(RunProgram(CliCommand(onWindows), run.appDir / "windows.err"), 0) << ReadFile(run.appDir / "windows.err");

    const std::string expected = ReadFile(linuxCsv);
    const std::string written = ReadFile(windowsCsv);
    ASSERT_GT(ReadCsv(linuxCsv).rows.size(), 100u);
    EXPECT_TRUE(written == expected) << "the Windows build's CSV differs from byte "
                                     << FirstDifference(written, expected) << " (" << written.size() << " bytes, "
                                     << expected.size() << " from the Linux build)";
}

} // namespace
} // namespace tovaro::e2e
