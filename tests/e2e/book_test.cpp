// The posting book on the command line against a site that changes between two runs: --only-new
// fetches and writes exactly the new postings, --export --since last gives them again, the company
// list matches the site's companies, and a run killed and resumed records the uninterrupted book.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "crawl/run_journal.h"
#include "e2e_support.h"
#include "extract/job_record.h"
#include "leads/company_list.h"
#include "workbook_checker.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The search conditions every run in this file shares, so that the runs on the two sites and the
// resumed runs all ask the same searches.
const std::vector<std::string> kConditions{"--place", "北海道", "--place", "青森県", "--category", "0"};
// These options are shared by every sample site here, so the second site of the first test differs
// from the first site only by the options joined onto them.
const std::vector<std::string> kSite{"--seed", "21", "--max-postings", "6"};

// The page addresses (last column) of a CSV's rows.
std::set<std::string> AddressesOf(const fs::path& csv)
{
    // Row 0 is the header, so the loop starts at 1; each later row's last field is its posting's
    // page address.
    const Csv read = ReadCsv(csv);
    std::set<std::string> addresses;
    for (std::size_t r = 1; r < read.rows.size(); ++r)
        addresses.insert(read.rows[r].back());
    return addresses;
}

// Duplicate visits collapse, so a path listed by several searches counts once.
std::set<std::string> Paths(const std::vector<std::string>& visits)
{
    return {visits.begin(), visits.end()};
}

// Only requests for detail pages are compared with the new postings; search pages are asked for on
// every run.
bool IsDetailPath(const std::string& path)
{
    return path.starts_with("/jobdetail/") || path.starts_with("/hw-jobdetail/");
}

// The first run fills the book from one site. A second site on the same port then adds new
// postings, and the run with --only-new must fetch and write just those.
TEST(CliBook, OnlyNewFetchesAndWritesExactlyTheNewPostings)
{
    RunDir run("book-only-new");
    const fs::path book = run.appDir / "leads.db";
    std::string base;
    std::set<std::string> before;
    {
        // The first site lives only in this block, so it has shut down before the second one takes
        // its port.
        SampleSite site(run.truth, kSite);
        base = site.BaseUrl();
        const auto first = RunCli(run.Args(base, Join(kConditions, {"--book", book.string()})));
        ASSERT_EQ(first.status, 0) << first.stderrText;
        before = Paths(ListedVisits(ReadTruth(run.truth)));
    }
    const fs::path truth2 = run.appDir / "truth2.jsonl", requests = run.appDir / "requests.log";
    SampleSite site(truth2,
                    Join(kSite, {"--port", PortOf(base), "--new-postings", "2", "--request-log", requests.string()}));
    ASSERT_EQ(site.BaseUrl(), base);
    std::set<std::string> fresh;
    const fs::path out = run.appDir / "new.csv", companies = run.appDir / "companies.csv";
    {
        auto args = run.Args(base,
                             Join(kConditions, {"--book", book.string(), "--only-new", "--companies",
                                                companies.string(), "--report", (run.appDir / "r.json").string()}));
        args[1] = out.string(); // --out
        const auto result = RunCli(args);
        ASSERT_EQ(result.status, 0) << result.stderrText;
        // Fresh postings are those the second site listed and the first did not.
        for (const std::string& path : ListedVisits(ReadTruth(truth2)))
            if (!before.contains(path))
                fresh.insert(path);
        ASSERT_FALSE(fresh.empty());
        // Every posting of the first run is still listed and none has ended. If the first run
        // listed 5 and 2 are fresh, stderr must hold "new 2, listed again 5, ended 0".
        EXPECT_NE(result.stderrText.find("new " + std::to_string(fresh.size()) + ", listed again " +
                                         std::to_string(before.size()) + ", ended 0"),
                  std::string::npos)
            << result.stderrText;
        // The JSON report must carry the same count of new postings under "book".
        EXPECT_NE(ReadFile(run.appDir / "r.json").find("\"book\":{\"new\":" + std::to_string(fresh.size())),
                  std::string::npos);
    }
    std::set<std::string> requested;
    for (const RequestLogLine& line : ReadRequestLog(requests))
        if (IsDetailPath(line.path))
            requested.insert(line.path);
    EXPECT_EQ(requested, fresh) << "only the new postings' detail pages are asked for";
    std::set<std::string> freshAddresses;
    for (const std::string& path : fresh)
        freshAddresses.insert(base + path);
    // The CSV's addresses are the base address followed by each fresh path, with nothing else.
    EXPECT_EQ(AddressesOf(out), freshAddresses);

    // From the book, without the site: the new ones again.
    const fs::path since = run.appDir / "since.csv";
    const auto exported = RunCli({"--book", book.string(), "--export", since.string(), "--since", "last"});
    ASSERT_EQ(exported.status, 0) << exported.stderrText;
    EXPECT_EQ(AddressesOf(since), freshAddresses);
    // Comparing whole rows, not just addresses, shows the export reproduces every field the run
    // wrote.
    EXPECT_EQ(ReadCsv(since).rows, ReadCsv(out).rows) << "the export is the run's own CSV";

    // The company list is the site's: the truth's rows of those postings grouped by the same rule.
    std::vector<CompanyPosting> postings;
    // Each served detail page's truth row is copied field by field into a row, then grouped with
    // the same rule the program uses.
    for (const TruthEntry& page : ServedDetailPages(ReadTruth(truth2))) {
        Utf8Row row;
        std::copy(page.row.begin(), page.row.end(), row.fields.begin());
        postings.push_back(CompanyPostingOf(row));
    }
    std::map<std::string, std::string> expected, written;
    for (const CompanyEntry& company : BuildCompanyList(postings))
        expected[company.name + "|" + company.phone] = std::to_string(company.postings);
    const Csv list = ReadCsv(companies);
    ASSERT_FALSE(list.rows.empty());
    EXPECT_EQ(list.rows[0][0], "会社名");
    for (std::size_t r = 1; r < list.rows.size(); ++r)
        written[list.rows[r][0] + "|" + list.rows[r][1]] = list.rows[r][4];
    EXPECT_EQ(written, expected);

    // The workbook export: the rows with first and last seen and ended, and the company sheet.
    if (test::ReaderAvailable()) {
        const fs::path workbook = run.appDir / "all.xlsx";
        const auto all = RunCli({"--book", book.string(), "--export", workbook.string()});
        ASSERT_EQ(all.status, 0) << all.stderrText;
        const std::string checked = test::CheckWithReader(workbook, "");
        // rfind at position 0 tests that the reader's output starts with the row count: the book
        // holds the postings of both runs, before plus fresh.
        EXPECT_EQ(checked.rfind("rows=" + std::to_string(before.size() + fresh.size()), 0), 0u) << checked;
    }
}

// Each book that must be refused ends the run with its own status before any output file is made.
TEST(CliBook, RefusedBooks)
{
    RunDir run("book-refused");
    const fs::path notABook = run.appDir / "notes.db";
    {
        std::FILE* f = std::fopen(notABook.c_str(), "w");
        // A text file long enough to be read as a header, but not a book.
        std::fputs("not a book at all, just some text that is long enough to be a header\n", f);
        std::fclose(f);
    }
    struct Case {
        const char* label;
        std::vector<std::string> more;
        int status;
    };
    const std::vector<Case> cases{
        {"the output as the book", {"--book", run.out.string()}, 64},
        {"the journal as the book", {"--book", JournalPath(run.out).string()}, 64},
        {"--only-new without a book", {"--only-new"}, 64},
        {"a file that is not a book", {"--book", notABook.string()}, 66},
    };
    for (const Case& c : cases) {
        // The base address is never reached in a passing case: each case must end with its status,
        // with no output file.
        const auto result = RunCli(run.Args("http://127.0.0.1:9", Join(kConditions, c.more)));
        EXPECT_EQ(result.status, c.status) << c.label << ": " << result.stderrText;
        EXPECT_FALSE(fs::exists(run.out)) << c.label;
    }
}

// A run that is killed at random points and resumed until it completes must leave the same CSV,
// stderr counts and book as one uninterrupted run.
TEST(CliBook, KilledAndResumedRecordsTheUninterruptedBook)
{
    RunDir whole("book-whole"), run("book-killed");
    SampleSite site(run.truth, kSite);
    const auto conditions = Join(kConditions, {"--unique"});
    const fs::path wholeBook = whole.appDir / "b.db", book = run.appDir / "b.db";
    // The reference run on the same site, with its own directory and book.
    const auto uninterrupted = RunCli(whole.Args(site.BaseUrl(), Join(conditions, {"--book", wholeBook.string()})));
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.stderrText;

    // A fixed seed makes the kill points the same on every test run.
    std::mt19937 random(20261214);
    int kills = 0;
    std::string last;
    for (;;) {
        // A run killed before the site answered its first page left no journal: it starts afresh.
        auto args = Join(conditions, {"--book", book.string(), "--pace-ms", "20"});
        if (fs::exists(JournalPath(run.out)))
            args.push_back("--resume");
        // The run is killed once the site has served between 1 and 5 more requests than before it
        // started.
        const std::size_t target = RequestsServed(run.truth) + std::uniform_int_distribution<>(1, 5)(random);
        const fs::path log = run.appDir / "stderr.txt";
        Child cli(CliCommand(run.Args(site.BaseUrl(), args)), false, log);
        std::optional<int> status;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // The loop polls every 10 ms until the child exits or the target count of requests is
        // reached; a run that makes no request for 60 s fails the test.
        while (!(status = cli.Wait(10ms)) && RequestsServed(run.truth) < target)
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a run made no request";
        // The run finished on its own, so its stderr is kept for comparing the book counts.
        if (status) {
            ASSERT_EQ(*status, 0) << ReadFile(log);
            last = ReadFile(log);
            break;
        }
        // SIGKILL gives the run no chance to tidy up, unlike the SIGINT of the Ctrl-C test.
        cli.Signal(SIGKILL);
        cli.Wait(5s);
        ASSERT_LT(++kills, 60) << "the run never completes";
        // Killed as it was ending (slow under Wine): its work done, the journal gone. Nothing is left
        // to resume; a run now would be a new one that lists everything again.
        if (!fs::exists(JournalPath(run.out)) && fs::exists(run.out) && ReadFile(run.out) == ReadFile(whole.out))
            break;
    }
    EXPECT_EQ(ReadFile(run.out), ReadFile(whole.out)) << kills << " kill(s)";
    // The line from "new " to its end holds the book counts; the result is empty when stderr has
    // no such line.
    const auto counts = [](const std::string& text) {
        const std::size_t at = text.find("new ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    // The last log is empty when the loop ended by the kill-while-ending case, which leaves no
    // counts to compare.
    if (!last.empty()) {
        EXPECT_EQ(counts(last), counts(uninterrupted.stderrText));
    }
    const fs::path a = run.appDir / "a.csv", b = whole.appDir / "b.csv";
    // Both books are exported without the site, and the two files must match byte for byte.
    ASSERT_EQ(RunCli({"--book", book.string(), "--export", a.string()}).status, 0);
    ASSERT_EQ(RunCli({"--book", wholeBook.string(), "--export", b.string()}).status, 0);
    EXPECT_EQ(ReadFile(a), ReadFile(b));
}

} // namespace
} // namespace tovaro::e2e
