// Every row is a posting read whole, and the end of a run says what happened: a site that refuses the
// client or answers errors is told apart from one with nothing to offer, the postings it did not
// give are listed and fetched by --resume, and a resume proves the file is what the run left.

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "crawl/run_journal.h"
#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Four searches of up to six postings each.
const std::vector<std::string> kConditions{"--place",    "北海道", "--place",    "青森県",
                                           "--category", "0",      "--category", "販売"};
const std::vector<std::string> kSite{"--seed", "11", "--max-postings", "6"};

// The rows of a file as a sorted list (the header aside), each row one text.
std::vector<std::string> RowSet(const fs::path& csv)
{
    std::vector<std::string> rows;
    const Csv read = ReadCsv(csv);
    for (std::size_t r = 1; r < read.rows.size(); ++r) {
        std::string line;
        for (const auto& value : read.rows[r])
            line += value + "\x1f";
        rows.push_back(line);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The page addresses of a file's rows, in file order.
std::vector<std::string> Addresses(const fs::path& csv)
{
    std::vector<std::string> addresses;
    const Csv read = ReadCsv(csv);
    for (std::size_t r = 1; r < read.rows.size(); ++r)
        addresses.push_back(read.rows[r].back());
    return addresses;
}

// The same rows, in any order; a difference shows the addresses.
void ExpectSameRows(const fs::path& csv, const fs::path& expected)
{
    auto got = Addresses(csv), want = Addresses(expected);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want);
    EXPECT_TRUE(RowSet(csv) == RowSet(expected)) << "the rows differ";
}

// The detail pages that a fault-free run of kConditions visits, in order.
std::vector<std::string> Visits()
{
    RunDir run("honest-probe");
    {
        SampleSite site(run.truth, kSite);
        EXPECT_EQ(RunCli(run.Args(site.BaseUrl(), kConditions)).status, 0);
    }
    return ListedVisits(ReadTruth(run.truth));
}

// The first search's result page, as the run asks for it.
std::string FirstSearchPath()
{
    RunDir run("honest-probe-search");
    {
        SampleSite site(run.truth, kSite);
        EXPECT_EQ(RunCli(run.Args(site.BaseUrl(), kConditions)).status, 0);
    }
    return ReadTruth(run.truth).front().path;
}

constexpr std::size_t kUncounted = SIZE_MAX;

struct Refusal {
    const char* name;
    std::vector<std::string> siteArgs;
    int status;
    std::string said;     // on stderr
    std::size_t rowsLess; // rows fewer than a fault-free run; kUncounted: not checked
    bool journalKept;
    std::vector<std::string> locale{}; // the child's locale variables; none: English
};

// Each case against the same site; rows the site did not give whole are missing, never stubs.
TEST(CliHonestRows, ErrorAnswersAreToldApart)
{
    const auto visits = Visits();
    ASSERT_GE(visits.size(), 8u);
    const std::string search = FirstSearchPath();
    const std::vector<Refusal> cases{
        {"403 on every posting",
         {"--status-path", "jobdetail/=403"},
         9,
         "the site refuses this client (HTTP 403)",
         visits.size(),
         true},
        {"403 on every posting, in Japanese",
         {"--status-path", "jobdetail/=403"},
         9,
         "tovaro-cli: サイトがこのプログラムからの取得を拒否しています（HTTP 403）: ",
         visits.size(),
         true,
         {"LANG=ja_JP.UTF-8"}},
        {"500 on every posting, in Japanese",
         {"--status-path", "jobdetail/=500"},
         9,
         "tovaro-cli: サイトが3回続けてエラーを返しました（HTTP 500）: ",
         visits.size(),
         true,
         {"LANG=ja_JP.UTF-8"}},
        {"500 on every posting",
         {"--status-path", "jobdetail/=500"},
         9,
         "the site answered with errors (HTTP 500) three times in a row",
         visits.size(),
         true},
        {"403 on a search page", {"--status-path", search + "=403"}, 4, search + "  HTTP 403", kUncounted, true},
        {"404 on a search page", {"--status-path", search + "=404"}, 4, search + "  HTTP 404", kUncounted, true},
        {"404 on one posting",
         {"--status-path", visits[1] + "=404"},
         0,
         "1 posting(s) removed from the site:\n  ",
         1,
         false},
        {"403 on one posting",
         {"--status-path", visits[1] + "=403"},
         4,
         "1 page(s) could not be fetched:\n  ",
         1,
         true},
    };
    RunDir whole("honest-whole");
    {
        SampleSite site(whole.truth, kSite);
        ASSERT_EQ(RunCli(whole.Args(site.BaseUrl(), kConditions)).status, 0);
    }
    const std::size_t wholeRows = ReadCsv(whole.out).rows.size();
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        RunDir run("honest-refusal");
        SampleSite site(run.truth, Join(kSite, c.siteArgs));
        std::optional<ScopedChildLocale> locale;
        if (!c.locale.empty())
            locale.emplace(c.locale);
        const auto result = RunCli(run.Args(site.BaseUrl(), kConditions));
        EXPECT_EQ(result.status, c.status) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr(c.said));
        EXPECT_THAT(result.stderrText, Not(HasSubstr("nothing found")));
        const Csv csv = ReadCsv(run.out);
        ExpectRowsEqualTruth(csv, ReadTruth(run.truth));
        if (c.rowsLess != kUncounted) {
            EXPECT_EQ(csv.rows.size(), wholeRows - c.rowsLess);
        }
        EXPECT_EQ(fs::exists(JournalPath(run.out)), c.journalKept);
    }
}

// Failed pages are fetched later: a run that missed postings keeps its journal, and --resume
// against the site answering again fetches exactly those (and what the run had not reached), so
// the file holds the rows of an uninterrupted run.
TEST(CliHonestRows, ResumeFetchesThePagesThatFailed)
{
    const auto visits = Visits();
    ASSERT_GE(visits.size(), 8u);
    RunDir run("honest-later");
    std::string port;
    {
        SampleSite site(run.truth,
                        Join(kSite, {"--status-path", visits[1] + "=403", "--status-path", visits[5] + "=503"}));
        port = PortOf(site.BaseUrl());
        const auto result = RunCli(run.Args(site.BaseUrl(), kConditions));
        ASSERT_EQ(result.status, 4) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr("run again with --resume to fetch them"));
        ASSERT_TRUE(fs::exists(JournalPath(run.out)));
    }
    SampleSite back(run.truth, Join(kSite, {"--port", port}));
    RunDir whole("honest-later-whole");
    ASSERT_EQ(RunCli(whole.Args(back.BaseUrl(), kConditions)).status, 0);
    const std::size_t servedBefore = ReadTruth(run.truth).size();
    const auto result = RunCli(run.Args(back.BaseUrl(), Join(kConditions, {"--resume"})));
    ASSERT_EQ(result.status, 0) << result.stderrText;
    ExpectSameRows(run.out, whole.out);
    EXPECT_FALSE(fs::exists(JournalPath(run.out))) << "nothing is missing any more";
    std::multiset<std::string> details;
    const auto truth = ReadTruth(run.truth);
    for (std::size_t i = servedBefore; i < truth.size(); ++i)
        if (truth[i].kind != "search")
            details.insert(truth[i].path);
    EXPECT_EQ(details, (std::multiset<std::string>{visits[1], visits[5]})) << "only the two missing postings";
}

// The site's list changed between the end of a run and its resume: in the searches the resume
// walks, the postings done are passed over by address and the new ones come in; no posting is
// written twice, and every row is one the changed site gives (its earlier postings keep their pages).
// The searches the run had finished are not made again.
TEST(CliHonestRows, ResumeAfterTheListChangedAddsTheNewPostingsOnce)
{
    RunDir run("honest-changed");
    std::string port;
    {
        SampleSite dying(run.truth, Join(kSite, {"--die-after", "9"}));
        port = PortOf(dying.BaseUrl());
        ASSERT_EQ(RunCli(run.Args(dying.BaseUrl(), kConditions)).status, 9);
    }
    SampleSite changed(run.truth, Join(kSite, {"--port", port, "--new-postings", "2"}));
    RunDir whole("honest-changed-whole");
    ASSERT_EQ(RunCli(whole.Args(changed.BaseUrl(), kConditions)).status, 0);
    const std::size_t servedBefore = ReadTruth(run.truth).size();
    const auto result = RunCli(run.Args(changed.BaseUrl(), Join(kConditions, {"--resume"})));
    ASSERT_EQ(result.status, 0) << result.stderrText;

    const auto addresses = Addresses(run.out);
    const std::set<std::string> unique(addresses.begin(), addresses.end());
    EXPECT_EQ(unique.size(), addresses.size()) << "a posting written twice";
    const auto wholeRows = RowSet(whole.out), rows = RowSet(run.out);
    EXPECT_TRUE(std::includes(wholeRows.begin(), wholeRows.end(), rows.begin(), rows.end()))
        << "a row the changed site does not give";
    const auto truth = ReadTruth(run.truth);
    std::size_t listed = 0;
    for (std::size_t i = servedBefore; i < truth.size(); ++i) {
        for (const auto& path : truth[i].visits) {
            ++listed;
            EXPECT_TRUE(unique.contains(changed.BaseUrl() + path)) << path << " listed by the resumed search";
        }
    }
    EXPECT_GT(listed, 0u);
}

// A file changed after its run stopped is not continued: the resume names the change and touches
// nothing.
TEST(CliHonestRows, ResumeRefusesAFileChangedSince)
{
    RunDir run("honest-edited");
    SampleSite site(run.truth, Join(kSite, {"--die-after", "9"}));
    ASSERT_EQ(RunCli(run.Args(site.BaseUrl(), kConditions)).status, 9);
    const std::string left = ReadFile(run.out);
    const std::size_t firstRow = left.find("\r\n") + 2, secondRow = left.find("\r\n", firstRow) + 2;
    ASSERT_LT(secondRow, left.size());
    std::string lf = left;
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.erase(at, 1);
    const std::string swapped = left.substr(0, firstRow) +
                                left.substr(secondRow, left.find("\r\n", secondRow) + 2 - secondRow) +
                                left.substr(firstRow, secondRow - firstRow) +
                                left.substr(left.find("\r\n", secondRow) + 2);
    ASSERT_EQ(swapped.size(), left.size());
    std::string flipped = left;
    flipped[firstRow + 3] ^= 1;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{{"saved with LF", lf},
                                                                                      {"two rows swapped", swapped},
                                                                                      {"a byte flipped", flipped}}) {
        SCOPED_TRACE(name);
        std::ofstream(run.out, std::ios::binary | std::ios::trunc) << bytes;
        const auto result = RunCli(run.Args(site.BaseUrl(), Join(kConditions, {"--resume"})));
        EXPECT_EQ(result.status, 64) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr("changed since"));
        EXPECT_TRUE(ReadFile(run.out) == bytes) << "the file was touched";
    }
}

// Every check on paths and the site address is made before the output is touched: the file an
// earlier run left stays as it was, and the status names what is wrong.
TEST(CliHonestRows, ChecksComeBeforeTheOutputIsTouched)
{
    RunDir run("honest-checks");
    SampleSite site(run.truth, kSite);
    const std::string kept = "kept\r\n";
    const std::string out = run.out.string(), journal = JournalPath(run.out).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string said;
        std::function<void()> arrange;
    };
    const std::string longHost = "http://" + std::string(2100, 'a') + "/";
    const std::vector<Case> cases{
        {"output is a --skip-known file", {"--skip-known", out}, 64, "also a --skip-known file", {}},
        {"report replaces the output through a link",
         {"--report", (run.appDir / "r.json").string()},
         64,
         "would replace the output file",
         [&] { fs::create_symlink(run.out, run.appDir / "r.json"); }},
        {"report's folder missing",
         {"--report", (run.appDir / "none" / "r.json").string()},
         3,
         "missing or not writable",
         {}},
        {"empty site address", {"--base-url", ""}, 64, "--base-url: ", {}},
        {"javascript: address", {"--base-url", "javascript:alert(1)"}, 64, "--base-url: ", {}},
        {"file address", {"--base-url", "file:///etc"}, 64, "--base-url: ", {}},
        {"ftp address", {"--base-url", "ftp://127.0.0.1/"}, 64, "--base-url: ", {}},
        {"address too long", {"--base-url", longHost}, 64, "longer than 2000", {}},
        {"journal place is a folder", {}, 3, "journal", [&] { fs::create_directory(journal); }},
        {"journal place is a link", {}, 3, "journal", [&] { fs::create_symlink(run.appDir / "elsewhere", journal); }},
        {"journal place is a FIFO", {}, 3, "journal", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A Unix link or FIFO is an ordinary file to a Windows program under Wine, and a Windows
        // machine has neither at a file's path: those cases are the Linux build's.
        const std::string_view name = c.name;
        if (CliIsWindowsBuild() && (name == "journal place is a link" || name == "journal place is a FIFO"))
            continue;
        std::ofstream(run.out, std::ios::binary | std::ios::trunc) << kept;
        fs::remove_all(journal);
        fs::remove(run.appDir / "r.json");
        if (c.arrange)
            c.arrange();
        auto args = run.Args(site.BaseUrl(), Join(kConditions, c.args));
        const auto result = RunCli(args, std::chrono::seconds(30));
        EXPECT_EQ(result.status, c.status) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr(c.said));
        EXPECT_EQ(ReadFile(run.out), kept) << "the output was touched";
        EXPECT_FALSE(fs::exists(run.appDir / "elsewhere")) << "a link was followed";
    }
    fs::remove_all(journal);
}

// A user name and password in the site address are sent to the site only: no row, report, journal
// or message shows them; the command that goes on with a run shows the password as ***.
TEST(CliHonestRows, CredentialsInTheAddressAreNeverWritten)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a page fails: the journal stays" : "a whole run");
        RunDir run("honest-secret");
        SampleSite site(run.truth, failing ? Join(kSite, {"--status-path", Visits()[1] + "=403"}) : kSite);
        const std::string base = site.BaseUrl();
        const std::string withSecret = "http://tovaro-user:s3cret-pw@" + base.substr(std::string("http://").size());
        const fs::path report = run.appDir / "r.json";
        const auto result = RunCli(run.Args(withSecret, Join(kConditions, {"--report", report.string()})));
        ASSERT_EQ(result.status, failing ? 4 : 0) << result.stderrText;
        for (const std::string& text :
             {ReadFile(run.out), ReadFile(report), result.stderrText, ReadFile(JournalPath(run.out))})
            EXPECT_EQ(text.find("s3cret-pw"), std::string::npos);
        EXPECT_EQ(Addresses(run.out).front().rfind(base, 0), 0u) << "rows carry the address without them";
        if (failing) {
            EXPECT_THAT(result.stderrText, HasSubstr("http://tovaro-user:***@127.0.0.1:"));
            EXPECT_THAT(result.stderrText, HasSubstr("(the site password is shown as ***: put it in its place)"));
        }
    }
}

// Honest ends: every posting already known is a run with 0 new postings (exit 0), and an output
// removed during the run is said (exit 3), never a run that went well.
TEST(CliHonestRows, EndsSayWhatHappened)
{
    RunDir run("honest-ends");
    SampleSite site(run.truth, kSite);
    ASSERT_EQ(RunCli(run.Args(site.BaseUrl(), kConditions)).status, 0);
    const fs::path first = run.appDir / "first.csv";
    fs::rename(run.out, first);
    const auto known = RunCli(run.Args(site.BaseUrl(), Join(kConditions, {"--skip-known", first.string()})));
    EXPECT_EQ(known.status, 0) << known.stderrText;
    EXPECT_THAT(known.stderrText, HasSubstr("tovaro-cli: 0 new postings\n"));
    EXPECT_THAT(known.stderrText, Not(HasSubstr("nothing found")));

    Child cli(CliCommand(run.Args(site.BaseUrl(), Join(kConditions, {"--pace-ms", "100"}))), false,
              run.appDir / "stderr.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadCsv(run.out).rows.size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove(run.out);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(60)), 3);
    EXPECT_THAT(ReadFile(run.appDir / "stderr.txt"), HasSubstr("the output file was removed during the run"));
}

} // namespace
} // namespace tovaro::e2e
