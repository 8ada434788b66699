// While the site makes a run wait (busy with Retry-After, or answering errors), the progress says so
// in words, with the seconds to the next attempt and which attempt it is.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::vector<std::string> kSearch{"--place", "北海道", "--category", "0"};

struct WaitCase {
    const char* name;
    std::vector<std::string> locale;
    std::vector<std::string> siteArgs;
    int status;
    std::vector<std::string> said; // progress lines on stderr, in this order
    std::string notSaid;           // a countdown's step, which a log leaves out
};

// In the user's language: Japanese as the window words it, or English.
TEST(CliWaiting, TheProgressSaysWhyAndHowLong)
{
    const std::vector<std::string> ja{"LANG=ja_JP.UTF-8"}, en{"LANG=C.UTF-8"};
    const std::vector<WaitCase> cases{
        {"busy, Retry-After 2",
         ja,
         {"--busy-path", "jobdetail", "--busy-count", "1", "--retry-after", "2"},
         0,
         {"  サイトが混み合っています。2 秒後に再試行します（2/3）  残り"},
         "1 秒後に再試行します（2/3）"},
        {"errors on every posting",
         ja,
         {"--status-path", "jobdetail/=500"},
         4,
         {"  サイトがエラーを返しました（HTTP 500）。1 秒後に再試行します（2/3）",
          "  サイトがエラーを返しました（HTTP 500）。3 秒後に再試行します（3/3）"},
         "1 秒後に再試行します（3/3）"},
        {"busy, in English",
         en,
         {"--busy-path", "jobdetail", "--busy-count", "1", "--retry-after", "2"},
         0,
         {"  the site is busy; trying again in 2 s (2/3)  less than 1 min left", "fetching... (2/2)"},
         "trying again in 1 s (2/3)"},
        {"errors, in English",
         en,
         {"--status-path", "jobdetail/=500"},
         4,
         {"  the site answered with an error (HTTP 500); trying again in 1 s (2/3)",
          "  the site answered with an error (HTTP 500); trying again in 3 s (3/3)"},
         "trying again in 1 s (3/3)"},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedChildLocale locale(c.locale);
        RunDir run("waiting");
        std::vector<std::string> siteArgs{"--seed", "1", "--max-postings", "2"};
        siteArgs.insert(siteArgs.end(), c.siteArgs.begin(), c.siteArgs.end());
        SampleSite site(run.truth, siteArgs);
        auto args = run.Args(site.BaseUrl(), kSearch);
        args.insert(args.end(), {"--retry-delay-ms", "1000"});
        const CliResult result = RunCli(args, 90s);
        EXPECT_EQ(result.status, c.status) << result.stderrText;
        std::size_t at = 0;
        for (const std::string& line : c.said) {
            const std::size_t found = result.stderrText.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << result.stderrText;
            at = found == std::string::npos ? at : found;
        }
        // A log keeps one line per wait, not one per second.
        EXPECT_EQ(result.stderrText.find(c.notSaid), std::string::npos) << result.stderrText;
    }
}

} // namespace
} // namespace tovaro::e2e
