/*
 * Checks how ParseCommandLine turns the sample site's argument list into a CommandLine. It covers
 * each option landing in its own field, the defaults when an option is absent, help stopping the
 * parse, and error texts that name the rejected option. The in-process tests all go through Parse,
 * which supplies the program name that argv carries. The last test runs the built executable
 * through a shell pipe. It checks that the printed usage equals UsageText and that refused options
 * exit with status 64 and print nothing on stdout.
 */
#include "tools/sample-site/command_line.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace tovaro::sample_site {
namespace {

// Takes the options alone and puts a program name in front, because ParseCommandLine reads
// argc/argv as main receives them, with index 0 skipped. The vector is taken by value, so the
// insert never touches the caller's list. args.data() stays valid for the call because nothing
// resizes the vector after the insert.
Result<CommandLine> Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "tovaro-sample-site");
    // argc is an int, hence the cast; the lists given here hold a few dozen entries at most.
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// Every option is passed in a single call, so an option stored in the wrong field, or one that
// swallows its neighbour as a value, shows up as a mismatch. --huge-page and --bad-utf8 take no
// value. --rename-field is given twice and both names must survive.
TEST(SampleSiteCommandLine, EveryOptionReachesItsField)
{
    // The seed is 2^64-1, the largest 64-bit unsigned value, so any signed or narrower parse of it
    // would fail. --big-bytes 5000000000 is past 32 bits for the same reason.
    const auto o = Parse({"--port",
                          "8080",
                          "--db",
                          "/tmp/x.db",
                          "--seed",
                          "18446744073709551615",
                          "--truth",
                          "t.jsonl",
                          "--serve-log",
                          "s.log",
                          "--page-kb",
                          "100",
                          "--max-postings",
                          "3",
                          "--pages-total",
                          "5",
                          "--fail-rate",
                          "0.3",
                          "--reset-rate",
                          "0.2",
                          "--truncate-rate",
                          "0.1",
                          "--stall-path",
                          "/hw-",
                          "--stall-ms",
                          "250",
                          "--huge-page",
                          "--bad-utf8",
                          "--request-log",
                          "r.log",
                          "--redirect-path",
                          "/jobdetail/1",
                          "--redirect-host",
                          "elsewhere.example",
                          "--endless-path",
                          "/jobdetail/2",
                          "--big-path",
                          "/jobdetail/3",
                          "--big-bytes",
                          "5000000000",
                          "--busy-path",
                          "/jobdetail/4",
                          "--busy-rate",
                          "0.25",
                          "--busy-count",
                          "3",
                          "--retry-after",
                          "7",
                          "--die-after",
                          "40",
                          "--shared-postings",
                          "0.25",
                          "--new-postings",
                          "3",
                          "--repeated-postings",
                          "0.5",
                          "--unmarked-rate",
                          "0.2",
                          "--rename-field",
                          "fax",
                          "--rename-field",
                          "company",
                          "--odd-chars-rate",
                          "0.4",
                          "--markup-rate",
                          "1"});
    // ASSERT rather than EXPECT, so the o-> checks below never dereference a failed result; the
    // parse error is printed instead.
    ASSERT_TRUE(o.Ok()) << o.Error();
    EXPECT_EQ(o->port, 8080);
    EXPECT_EQ(o->db, "/tmp/x.db");
    EXPECT_EQ(o->site.seed, 18446744073709551615ULL);
    EXPECT_EQ(o->truthPath, "t.jsonl");
    EXPECT_EQ(o->serveLogPath, "s.log");
    EXPECT_EQ(o->site.pageKb, 100u);
    EXPECT_EQ(o->site.maxPostings, 3);
    EXPECT_EQ(o->site.pagesTotal, 5);
    EXPECT_DOUBLE_EQ(o->faults.failRate, 0.3);
    EXPECT_DOUBLE_EQ(o->faults.resetRate, 0.2);
    EXPECT_DOUBLE_EQ(o->faults.truncateRate, 0.1);
    EXPECT_EQ(o->faults.stallPath, "/hw-");
    EXPECT_EQ(o->stallMs, 250);
    EXPECT_TRUE(o->hugePage);
    EXPECT_TRUE(o->site.badUtf8);
    EXPECT_EQ(o->requestLogPath, "r.log");
    EXPECT_EQ(o->faults.redirectPath, "/jobdetail/1");
    EXPECT_EQ(o->redirectHost, "elsewhere.example");
    EXPECT_EQ(o->faults.endlessPath, "/jobdetail/2");
    EXPECT_EQ(o->faults.bigPath, "/jobdetail/3");
    EXPECT_EQ(o->bigBytes, 5000000000u);
    EXPECT_EQ(o->faults.busyPath, "/jobdetail/4");
    EXPECT_DOUBLE_EQ(o->faults.busyRate, 0.25);
    EXPECT_EQ(o->faults.busyCount, 3);
    EXPECT_EQ(o->retryAfterSeconds, 7);
    EXPECT_EQ(o->faults.dieAfter, 40);
    EXPECT_DOUBLE_EQ(o->site.sharedPostings, 0.25);
    EXPECT_EQ(o->site.newPostings, 3);
    EXPECT_DOUBLE_EQ(o->site.repeatedPostings, 0.5);
    EXPECT_DOUBLE_EQ(o->site.content.unmarkedRate, 0.2);
    // Compared as a set, so the order given on the command line ("fax" before "company") does not
    // matter.
    EXPECT_EQ(o->site.content.renamedFields, (std::set<std::string>{"company", "fax"}));
    EXPECT_DOUBLE_EQ(o->site.content.oddCharsRate, 0.4);
    EXPECT_DOUBLE_EQ(o->site.content.markupRate, 1);
    // help stays false because neither --help nor -h was given.
    EXPECT_FALSE(o->help);
}

TEST(SampleSiteCommandLine, NoOptionsGiveTheDefaults)
{
    const auto o = Parse({});
    ASSERT_TRUE(o.Ok()) << o.Error();
    EXPECT_EQ(o->port, 0);
    // Only the last two components of the default database path are checked, so the test leaves
    // the rest of the path unfixed.
    EXPECT_EQ(o->db.filename(), "tvo_data.db");
    EXPECT_EQ(o->db.parent_path().filename(), "db");
    EXPECT_EQ(o->site.seed, 1u);
    // No page total is set unless one is asked for.
    EXPECT_FALSE(o->site.pagesTotal);
    EXPECT_EQ(o->stallMs, 60000);
    EXPECT_TRUE(o->truthPath.empty());
    EXPECT_FALSE(o->hugePage);
    // No new fault unless asked for: a busy path answers 503 twice, without Retry-After; 1 GiB bodies.
    EXPECT_TRUE(o->faults.redirectPath.empty() && o->faults.endlessPath.empty() && o->faults.bigPath.empty() &&
                o->faults.busyPath.empty());
    EXPECT_EQ(o->faults.busyRate, 0);
    EXPECT_EQ(o->faults.busyCount, 2);
    EXPECT_EQ(o->retryAfterSeconds, -1);
    // Any negative dieAfter means the site never dies; see SiteDiesAfterItsCountOfRequests, where
    // only dieAfter >= 0 counts.
    EXPECT_LT(o->faults.dieAfter, 0);
    EXPECT_EQ(o->bigBytes, 1u << 30);
    EXPECT_EQ(o->redirectHost, "tovaro-elsewhere.invalid");
    // The searches share no posting and list no more than they draw.
    EXPECT_EQ(o->site.sharedPostings, 0);
    EXPECT_EQ(o->site.newPostings, 0);
    // Every page as drawn: no redesign, no renamed item, no odd characters, no markup.
    EXPECT_EQ(o->site.content.unmarkedRate, 0);
    EXPECT_TRUE(o->site.content.renamedFields.empty());
    EXPECT_EQ(o->site.content.oddCharsRate, 0);
    EXPECT_EQ(o->site.content.markupRate, 0);
}

// Once --help or -h is seen, parsing succeeds with help set and nothing after it is read. That is
// why an unknown option, or a --port left without its value, after the help flag is no error.
TEST(SampleSiteCommandLine, HelpEndsTheParsing)
{
    for (const auto& args : std::vector<std::vector<const char*>>{
             {"--help"}, {"-h"}, {"--seed", "2", "--help"}, {"--help", "--no-such-option"}, {"-h", "--port"}}) {
        const auto o = Parse(args);
        // The failure message names only the first argument of each case, which is enough to tell
        // the five cases apart.
        ASSERT_TRUE(o.Ok()) << args.front() << ": " << o.Error();
        EXPECT_TRUE(o->help) << args.front();
    }
    // Options before it are still checked.
    EXPECT_FALSE(Parse({"--no-such-option", "--help"}).Ok());
}

// Each error text must match exactly. The cases show the rules. A bare word such as "8080" is an
// unknown option. Integers reject overflow, an empty string, a sign ("+2", and "-1" where the
// value has no negative form) and exponent notation. Rates must lie in [0, 1] with no trailing
// characters and no nan. --new-postings stops at 1000. --rename-field takes only known names,
// case-sensitively, since "company" passes above while "Company" and "phone" fail here.
TEST(SampleSiteCommandLine, ErrorsNameTheOption)
{
    const struct {
        std::vector<const char*> args;
        const char* error;
        // clang-format off
    } cases[] = {
        {{"--no-such-option"}, "unknown option --no-such-option"},
        {{"-x"}, "unknown option -x"},
        {{"8080"}, "unknown option 8080"},
        {{"--port"}, "--port needs a value"},
        {{"--seed", "1", "--stall-path"}, "--stall-path needs a value"},
        {{"--seed", "x"}, "bad value for --seed"},
        {{"--port", "99999999999"}, "bad value for --port"},
        {{"--fail-rate", "often"}, "bad value for --fail-rate"},
        {{"--pages-total", ""}, "bad value for --pages-total"},
        {{"--big-bytes", "-1"}, "bad value for --big-bytes"},
        {{"--big-bytes", "1e9"}, "bad value for --big-bytes"},
        {{"--busy-count", "+2"}, "bad value for --busy-count"},
        {{"--busy-count", "99999999999"}, "bad value for --busy-count"},
        {{"--retry-after", "-5"}, "bad value for --retry-after"},
        {{"--die-after", "ten"}, "bad value for --die-after"},
        {{"--redirect-path"}, "--redirect-path needs a value"},
        {{"--shared-postings", "1.5"}, "bad value for --shared-postings"},
        {{"--shared-postings", "-0.1"}, "bad value for --shared-postings"},
        {{"--shared-postings", "0.5x"}, "bad value for --shared-postings"},
        {{"--shared-postings", "nan"}, "bad value for --shared-postings"},
        {{"--new-postings", "-1"}, "bad value for --new-postings"},
        {{"--new-postings", "1001"}, "bad value for --new-postings"},
        {{"--new-postings"}, "--new-postings needs a value"},
        {{"--unmarked-rate", "1.1"}, "bad value for --unmarked-rate"},
        {{"--rename-field", "phone"}, "bad value for --rename-field"},
        {{"--rename-field", "Company"}, "bad value for --rename-field"},
        {{"--rename-field"}, "--rename-field needs a value"},
        {{"--odd-chars-rate", "x"}, "bad value for --odd-chars-rate"},
        {{"--markup-rate", "-1"}, "bad value for --markup-rate"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto o = Parse(c.args);
        // ASSERT with the expected text as the message, so a case that wrongly parses is
        // identified and Error() is not read on success.
        ASSERT_FALSE(o.Ok()) << c.error;
        EXPECT_EQ(o.Error(), c.error);
    }
}

// Runs the site executable with `args`; its stdout and exit status.
std::pair<std::string, int> RunSite(const std::string& args)
{
    // The executable path is single-quoted so the shell keeps it as one word. args is pasted
    // unquoted so it splits into separate arguments. stderr is discarded, so only stdout reaches
    // the pipe.
    const std::string command = "'" + std::string(TOVARO_SAMPLE_SITE_EXE) + "' " + args + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {"", -1};
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, which happens at end of stream or on an error; either way
    // whatever was read is kept.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    // pclose gives the wait status of the shell. A run ended by a signal maps to -1, as a failed
    // popen does.
    const int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(SampleSiteCommandLine, ExecutablePrintsTheUsageOnHelpAndRefusesUnknownOptions)
{
    for (const char* help : {"--help", "-h"}) {
        const auto [out, status] = RunSite(help);
        EXPECT_EQ(status, 0) << help;
        EXPECT_EQ(out, UsageText()) << help;
    }
    const auto [out, status] = RunSite("--no-such-option");
    // 64 is the exit status checked for a refused option, and stdout stays empty, so the usage
    // text is not printed on refusal.
    EXPECT_EQ(status, 64);
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace tovaro::sample_site
