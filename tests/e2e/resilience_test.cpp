// tovaro-cli when things around it go wrong: pages without end or of a gigabyte, 503s, a redirect to
// another host, a site that dies mid-run, two runs at once, hazards in db/, the program's own files
// or a full disk as the output, a broken reference database, SIGHUP and a closed stderr. Each run
// ends on its own with its exit status, every row it wrote is whole and equals the truth of what
// arrived, and nothing is left in db/.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>
#include <type_traits>

#include "e2e_support.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Far beyond what any of these runs needs (under a sanitizer too): a run that takes longer hangs.
constexpr auto kRunLimit = 60s;

// One search; with this seed, eight detail pages, one of them a service page.
const std::vector<std::string> kSearch{"--place", "北海道", "--category", "0"};
const std::vector<std::string> kSite{"--seed", "1", "--max-postings", "8"};

template <class T>
std::vector<T> Join(std::vector<T> a, const std::type_identity_t<std::vector<T>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The truth of a run of kSearch on a site with `siteArgs` that has no fault: its result page first,
// then its detail pages.
std::vector<TruthEntry> ProbeTruth(const std::vector<std::string>& siteArgs = kSite)
{
    RunDir run("probe");
    {
        SampleSite site(run.truth, siteArgs);
        if (RunCli(run.Args(site.BaseUrl(), kSearch), kRunLimit).status != 0)
            return {};
    }
    return ReadTruth(run.truth);
}

// The detail pages that run visits, in order.
std::vector<std::string> Visits(const std::vector<std::string>& siteArgs = kSite)
{
    return ListedVisits(ProbeTruth(siteArgs));
}

// The faults the site gave `path`, request by request.
std::vector<std::string> FaultsOf(const std::vector<TruthEntry>& truth, const std::string& path)
{
    std::vector<std::string> faults;
    for (const auto& e : truth)
        if (e.path == path)
            faults.push_back(e.fault);
    return faults;
}

// The checks of a run that wrote its file: complete, one row per visited posting equal to the truth
// (plus `unserved`, pages whose requests never reached the site), db/ holding what it held before.
void ExpectFileRight(const RunDir& run, const std::vector<std::string>& dbBefore,
                     const std::vector<TruthEntry>& unserved = {}, bool lastCutShort = false)
{
    const Csv csv = ReadCsv(run.out);
    EXPECT_TRUE(csv.complete) << "the file ends in CR LF with no value left open";
    ExpectRowsEqualTruth(csv, Join(ReadTruth(run.truth), unserved), lastCutShort);
    EXPECT_EQ(FolderEntries(run.appDir / "db"), dbBefore) << "db/ holds what it held before the run";
}

const std::vector<std::string> kDbOnly{"tvo_data.db"};

// The files of a folder and below, but `except`, each with its bytes.
std::map<fs::path, std::string> FilesBut(const fs::path& folder, const fs::path& except)
{
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path() != except)
            files[entry.path()] = ReadFile(entry.path());
    return files;
}

// --- pages that do not fit ---------------------------------------------------------------------

struct LargeBody {
    const char* name;
    std::vector<std::string> siteArgs; // followed by the page's path
    const char* fault;
    bool resultPage; // the result page gets it, not the second detail page
    bool tooLarge;   // past the 32 MiB a reader keeps
};

class CliLargeBodies : public ::testing::TestWithParam<LargeBody> {};

// A page past the size cap is cut there on each of its three attempts and reported; a detail page
// gives no row and the run goes on to the other pages; a result page gives nothing to visit. A page
// of exactly 32 MiB is read whole.
TEST_P(CliLargeBodies, PageIsReadUpToTheSizeCap)
{
    const LargeBody& c = GetParam();
    const auto probe = ProbeTruth();
    const auto visits = ListedVisits(probe);
    ASSERT_GE(visits.size(), 3u);
    const std::string large = c.resultPage ? probe.front().path : visits[1];
    RunDir run(c.name);
    std::string base;
    {
        SampleSite site(run.truth, Join(Join(kSite, c.siteArgs), {large}));
        base = site.BaseUrl();
        const auto result = RunCli(run.Args(base, kSearch), kRunLimit);
        ASSERT_TRUE(result.status.has_value()) << "the run did not end within " << kRunLimit.count() << " s";
        EXPECT_EQ(*result.status, c.tooLarge ? 4 : 0) << result.stderrText;
        if (c.tooLarge) {
            EXPECT_THAT(result.stderrText,
                        HasSubstr("1 page(s) could not be fetched:\n  " + base + large + "  too large\n"));
        }
    }
    ExpectFileRight(run, kDbOnly);
    EXPECT_EQ(FaultsOf(ReadTruth(run.truth), large), std::vector<std::string>(c.tooLarge ? 3 : 1, c.fault))
        << "tried three times when too large, else once";
    EXPECT_EQ(ReadCsv(run.out).rows.size(), c.resultPage ? 1 : visits.size() + (c.tooLarge ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(
    Site, CliLargeBodies,
    ::testing::Values(LargeBody{"EndlessBody", {"--endless-path"}, "endless", false, true},
                      LargeBody{"GigabyteBody", {"--big-bytes", "1073741824", "--big-path"}, "big", false, true},
                      LargeBody{"EndlessResultPage", {"--endless-path"}, "endless", true, true},
                      LargeBody{"ExactlyTheCap", {"--big-bytes", "33554432", "--big-path"}, "big", false, false},
                      LargeBody{"OneByteOverTheCap", {"--big-bytes", "33554433", "--big-path"}, "big", false, true}),
    [](const ::testing::TestParamInfo<LargeBody>& param) { return std::string(param.param.name); });

// --- 503 before the page -----------------------------------------------------------------------

struct BusyCase {
    const char* name;
    std::vector<std::string> siteArgs, cliArgs;
    std::vector<long long> leastWaitsUs; // between the attempts at the page; empty: not looked at
};

class CliBusyPage : public ::testing::TestWithParam<BusyCase> {};

// Two 503s, then the page: it is read on its third attempt. The attempts wait what the site asked
// for (Retry-After, though --retry-delay-ms 0), or --retry-delay-ms and three times that.
TEST_P(CliBusyPage, PageServedAfterTwo503sGivesItsRow)
{
    const BusyCase& c = GetParam();
    const auto visits = Visits();
    ASSERT_GE(visits.size(), 2u);
    const std::string busy = visits[1];
    RunDir run(c.name);
    const fs::path log = run.appDir / "requests.log";
    {
        SampleSite site(run.truth,
                        Join(Join(kSite, {"--busy-path", busy, "--busy-count", "2", "--request-log", log.string()}),
                             c.siteArgs));
        const auto result = RunCli(run.Args(site.BaseUrl(), Join(kSearch, c.cliArgs)), kRunLimit);
        EXPECT_EQ(result.status, 0) << result.stderrText;
    }
    ExpectFileRight(run, kDbOnly);
    EXPECT_EQ(FaultsOf(ReadTruth(run.truth), busy), (std::vector<std::string>{"busy", "busy", "none"}));
    std::vector<long long> arrivals;
    for (const auto& line : ReadRequestLog(log))
        if (line.path == busy)
            arrivals.push_back(line.us);
    ASSERT_EQ(arrivals.size(), 3u);
    for (std::size_t i = 0; i < c.leastWaitsUs.size(); ++i)
        EXPECT_GE(arrivals[i + 1] - arrivals[i], c.leastWaitsUs[i]) << "attempt " << i + 2 << " came too early";
}

INSTANTIATE_TEST_SUITE_P(
    Site, CliBusyPage,
    ::testing::Values(BusyCase{"AtOnce", {}, {}, {}},
                      BusyCase{"RetryAfterOneSecond", {"--retry-after", "1"}, {}, {1000000, 1000000}},
                      BusyCase{"RetryDelay300ms", {}, {"--retry-delay-ms", "300"}, {300000, 900000}}),
    [](const ::testing::TestParamInfo<BusyCase>& param) { return std::string(param.param.name); });

// --- a redirect to another host ------------------------------------------------------------------

// --pace-ms 0 holds on loopback only: once a page is redirected to a host that is not loopback
// (here one that does not resolve, so the page fails), every later request comes a second after
// the one before.
TEST(CliResilience, RedirectToAnotherHostRestoresTheOneSecondPause)
{
    const auto visits = Visits();
    ASSERT_GE(visits.size(), 4u);
    const std::string redirected = visits[visits.size() - 2]; // 2 more attempts and 1 page follow
    RunDir run("redirect");
    const fs::path log = run.appDir / "requests.log";
    {
        SampleSite site(run.truth, Join(kSite, {"--redirect-path", redirected, "--request-log", log.string()}));
        const auto result = RunCli(run.Args(site.BaseUrl(), kSearch), kRunLimit);
        EXPECT_EQ(result.status, 4) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr("  " + site.BaseUrl() + redirected + "  "));
    }
    ExpectFileRight(run, kDbOnly);
    const auto requests = ReadRequestLog(log);
    std::size_t first = 0;
    while (first < requests.size() && requests[first].path != redirected)
        ++first;
    ASSERT_GE(first, 2u);
    ASSERT_EQ(requests.size(), first + 4) << "the redirected page three times, then the last page";
    long long quickest = LLONG_MAX;
    for (std::size_t i = 1; i <= first; ++i)
        quickest = std::min(quickest, requests[i].us - requests[i - 1].us);
    EXPECT_LT(quickest, 500000) << "before the redirect the pause was not shortened";
    for (std::size_t i = first + 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].us - requests[i - 1].us, 1000000) << requests[i].path << ", request " << i;
}

// --- a site that dies ----------------------------------------------------------------------------

// After the search page and two postings the site dies: the third posting's connection is dropped
// and every later one refused. Three pages failed in a row end the run with 9; the rows so far
// stay, and the failed pages have none.
TEST(CliResilience, SiteThatDiesMidRunEndsItWith9)
{
    const auto visits = Visits();
    ASSERT_GE(visits.size(), 6u);
    RunDir run("dies");
    std::string base;
    const auto started = std::chrono::steady_clock::now();
    {
        SampleSite site(run.truth, Join(kSite, {"--die-after", "3"})); // the search page and two postings
        base = site.BaseUrl();
        const auto result = RunCli(run.Args(base, kSearch), kRunLimit);
        ASSERT_TRUE(result.status.has_value()) << "the run did not end within " << kRunLimit.count() << " s";
        EXPECT_EQ(*result.status, 9) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr("tovaro-cli: the site stopped answering: " + base +
                                                 "; 2 row(s) saved in " + run.out.string() + "\n"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "no wait beyond the retry delays (0 ms)";
    const auto truth = ReadTruth(run.truth);
    ASSERT_EQ(truth.size(), 4u);
    EXPECT_EQ(truth.back().path, visits[2]);
    EXPECT_EQ(truth.back().fault, "dead");
    ExpectFileRight(run, kDbOnly);
    EXPECT_EQ(ReadCsv(run.out).rows.size(), 3u) << "the header and the two postings served";
}

// --- two runs, one program folder or one file -----------------------------------------------------

// Two runs from one program folder, each to its own file from its own site, at the same time.
TEST(CliResilience, TwoRunsFromOneProgramFolderAtOnce)
{
    RunDir run("two-runs");
    const fs::path otherOut = run.appDir / "other.csv", otherTruth = run.appDir / "other-truth.jsonl";
    SampleSite site(run.truth, kSite), otherSite(otherTruth, {"--seed", "9", "--max-postings", "8"});
    auto otherArgs = run.Args(otherSite.BaseUrl(), Join(kSearch, {"--pace-ms", "40"}));
    otherArgs[1] = otherOut.string();
    Child first(CliCommand(run.Args(site.BaseUrl(), Join(kSearch, {"--pace-ms", "40"}))), false);
    Child second(CliCommand(otherArgs), false);
    EXPECT_FALSE(first.Wait(0ms).has_value()) << "the first run ended before the second began";
    EXPECT_EQ(first.Wait(kRunLimit), 0);
    EXPECT_EQ(second.Wait(kRunLimit), 0);
    ExpectFileRight(run, kDbOnly);
    const Csv other = ReadCsv(otherOut);
    EXPECT_TRUE(other.complete);
    ExpectRowsEqualTruth(other, ReadTruth(otherTruth));
    EXPECT_GT(other.rows.size(), 4u);
}

// A second run on a file the first is writing: refused with 3 before it fetches or writes anything;
// the first run, held up by a stalled page meanwhile, completes its file.
TEST(CliResilience, SecondRunOnAFileInUseIsRefusedAndChangesNothing)
{
    const auto visits = Visits();
    ASSERT_GE(visits.size(), 3u);
    RunDir run("in-use");
    SampleSite site(run.truth, Join(kSite, {"--stall-path", visits[1], "--stall-ms", "5000"}));
    Child first(CliCommand(run.Args(site.BaseUrl(), kSearch)), false);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ReadFile(run.truth).find("\"fault\":\"stall\"") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const auto filesBefore = FilesBut(run.appDir, run.truth);
    const std::size_t requestsBefore = ReadTruth(run.truth).size();
    ASSERT_FALSE(ReadFile(run.out).empty()) << "the first run has not written its header";

    const auto second = RunCli(run.Args(site.BaseUrl(), kSearch), kRunLimit);
    EXPECT_EQ(second.status, 3) << second.stderrText;
    EXPECT_THAT(second.stderrText, HasSubstr("in use"));
    EXPECT_EQ(FilesBut(run.appDir, run.truth), filesBefore) << "the second run changed a file of the folder";
    EXPECT_EQ(ReadTruth(run.truth).size(), requestsBefore) << "the second run fetched pages";
    EXPECT_FALSE(first.Wait(0ms).has_value()) << "the first run ended before the second was done";

    EXPECT_EQ(first.Wait(kRunLimit), 0);
    ExpectFileRight(run, kDbOnly);
}

// --- hazards in db/ ---------------------------------------------------------------------------------

struct DbHazard {
    const char* name;
    void (*make)(const fs::path& db, const fs::path& outside);
};

class CliDbHazards : public ::testing::TestWithParam<DbHazard> {};

// Nothing of a run goes through db/: a read-only db/, or a stale tmp.dat that is a symbolic link to a
// file elsewhere or a FIFO, changes nothing. (Run as root, the read-only folder is writable anyway.)
TEST_P(CliDbHazards, RunIsUnaffected)
{
    const DbHazard& c = GetParam();
    RunDir run(c.name);
    struct Writable { // db/ writable again for the clean-up, whatever happens
        fs::path db;
        ~Writable() { fs::permissions(db, fs::perms::owner_all); }
    } writable{run.appDir / "db"};
    const fs::path outside = run.appDir.parent_path() / (run.appDir.filename().string() + "-outside.txt");
    const std::string precious = "not the program's\n";
    std::ofstream(outside) << precious;
    c.make(run.appDir / "db", outside);
    const auto dbBefore = FolderEntries(run.appDir / "db");
    const fs::path tmp = run.appDir / "db" / "tmp.dat";
    const auto tmpBefore = fs::symlink_status(tmp).type();
    {
        SampleSite site(run.truth, kSite);
        const auto result = RunCli(run.Args(site.BaseUrl(), kSearch), kRunLimit);
        ASSERT_TRUE(result.status.has_value()) << "the run did not end within " << kRunLimit.count() << " s";
        EXPECT_EQ(*result.status, 0) << result.stderrText;
    }
    ExpectFileRight(run, dbBefore);
    EXPECT_EQ(ReadFile(outside), precious);
    EXPECT_EQ(fs::symlink_status(tmp).type(), tmpBefore) << "tmp.dat was replaced";
    if (tmpBefore == fs::file_type::symlink) {
        EXPECT_EQ(fs::read_symlink(tmp), outside);
    }
    fs::remove(outside);
}

INSTANTIATE_TEST_SUITE_P(
    Folder, CliDbHazards,
    ::testing::Values(
        DbHazard{"ReadOnlyDb",
                 [](const fs::path& db, const fs::path&) {
                     fs::permissions(db, fs::perms::owner_read | fs::perms::owner_exec);
                 }},
        DbHazard{"TmpDatLinksOutside",
                 [](const fs::path& db, const fs::path& outside) { fs::create_symlink(outside, db / "tmp.dat"); }},
        DbHazard{"TmpDatIsAFifo",
                 [](const fs::path& db, const fs::path&) { ASSERT_EQ(mkfifo((db / "tmp.dat").c_str(), 0644), 0); }},
        DbHazard{"ReadOnlyDbWithAFifo",
                 [](const fs::path& db, const fs::path&) {
                     ASSERT_EQ(mkfifo((db / "tmp.dat").c_str(), 0644), 0);
                     fs::permissions(db, fs::perms::owner_read | fs::perms::owner_exec);
                 }}),
    [](const ::testing::TestParamInfo<DbHazard>& param) { return std::string(param.param.name); });

// --- the output file ----------------------------------------------------------------------------------

// The reference database and the settings file, however spelt (another path to them, a relative
// path, a symbolic or hard link), are refused as the output with 3 and left as they were.
TEST(CliResilience, ProgramsOwnFilesAreRefusedAsTheOutput)
{
    RunDir run("own-files");
    const fs::path db = run.appDir / "db" / "tvo_data.db", ini = run.appDir / "db" / "tvo.ini";
    std::ofstream(ini) << "[Site]\r\nPaceMs=0\r\n";
    fs::create_symlink(db, run.appDir / "link.csv");
    fs::create_hard_link(ini, run.appDir / "hard.csv");
    const std::string dbBytes = ReadFile(db), iniBytes = ReadFile(ini);
    const std::vector<fs::path> spellings{
        db,
        ini,
        run.appDir / "db" / ".." / "db" / "tvo_data.db",
        run.appDir.string() + "//db/./tvo.ini",
        fs::relative(db, fs::current_path()),
        run.appDir / "link.csv",
        run.appDir / "hard.csv",
    };
    for (const auto& out : spellings) {
        auto args = run.Args("http://127.0.0.1:9", kSearch);
        args[1] = out.string();
        const auto result = RunCli(args, kRunLimit);
        EXPECT_EQ(result.status, 3) << out << "\n" << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr("it is one of the program's own files")) << out;
        EXPECT_EQ(ReadFile(db), dbBytes) << out;
        EXPECT_EQ(ReadFile(ini), iniBytes) << out;
    }
    EXPECT_EQ(FolderEntries(run.appDir / "db"), (std::vector<std::string>{"tvo.ini", "tvo_data.db"}));

    // Not there yet, it is not made either.
    fs::remove(ini);
    auto args = run.Args("http://127.0.0.1:9", kSearch);
    args[1] = ini.string();
    const auto result = RunCli(args, kRunLimit);
    EXPECT_EQ(result.status, 3) << result.stderrText;
    EXPECT_THAT(result.stderrText, HasSubstr("it is one of the program's own files"));
    EXPECT_EQ(FolderEntries(run.appDir / "db"), kDbOnly);
}

// A write that fails (a full disk) ends the run at once with 3: the crawl does not go on.
TEST(CliResilience, FullDiskEndsTheRunAtOnce)
{
    if (CliIsWindowsBuild())
        GTEST_SKIP() << "Windows has no /dev/full, a device on which every write fails";
    RunDir run("full-disk");
    {
        SampleSite site(run.truth, kSite);
        auto args = run.Args(site.BaseUrl(), kSearch);
        args[1] = "/dev/full";
        const auto result = RunCli(args, kRunLimit);
        EXPECT_EQ(result.status, 3) << result.stderrText;
        EXPECT_THAT(result.stderrText, HasSubstr("cannot write /dev/full: No space left on device"));
    }
    EXPECT_LE(ReadTruth(run.truth).size(), 2u) << "the run went on fetching pages";
    EXPECT_EQ(FolderEntries(run.appDir / "db"), kDbOnly);
}

// A row that does not fit under the file-size limit (RLIMIT_FSIZE: EFBIG, as a full disk gives
// ENOSPC) ends the run at once with 3: the rows before it stay, the part of it written is taken
// back, and no page is fetched after it.
TEST(CliResilience, WriteFailingMidRunEndsTheRunAtOnce)
{
    if (CliIsWindowsBuild())
        GTEST_SKIP() << "a file-size limit (RLIMIT_FSIZE) does not make a Windows program's writes fail under Wine";
    RunDir run("file-limit");
    std::string stderrText;
    {
        SampleSite site(run.truth, kSite);
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        const rlimit limit{4096, old.rlim_max}; // the header and a few rows
        setrlimit(RLIMIT_FSIZE, &limit);
        Child cli(CliCommand(run.Args(site.BaseUrl(), kSearch)), false, err[1]);
        setrlimit(RLIMIT_FSIZE, &old);
        close(err[1]);
        EXPECT_EQ(cli.Wait(kRunLimit), 3);
        char buffer[4096];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            stderrText.append(buffer, static_cast<std::size_t>(n));
        close(err[0]);
    }
    EXPECT_THAT(stderrText, HasSubstr("cannot write " + run.out.string() + ": File too large"));
    const Csv csv = ReadCsv(run.out);
    EXPECT_TRUE(csv.complete);
    EXPECT_LE(fs::file_size(run.out), 4096u);
    auto truth = ReadTruth(run.truth);
    const auto served = ServedDetailPages(truth);
    // The rows that fitted (the header aside), and one page more: the one whose row did not.
    ASSERT_EQ(served.size(), csv.rows.size()) << "pages were served after the failed write";
    ASSERT_LT(served.size(), Visits().size()) << "the limit did not stop the run";
    truth.pop_back(); // the page whose row did not fit
    ExpectRowsEqualTruth(csv, truth);
    EXPECT_EQ(FolderEntries(run.appDir / "db"), kDbOnly);
}

// --- the reference database ------------------------------------------------------------------------

struct BrokenDb {
    const char* name;
    void (*make)(const fs::path& db);
    const char* reason; // SQLite's error, or the program's
};

class CliBrokenDatabase : public ::testing::TestWithParam<BrokenDb> {};

// Exit 66 naming the file and why, before the output file is touched; the database stays as it was.
TEST_P(CliBrokenDatabase, RunRefusesWith66)
{
    const BrokenDb& c = GetParam();
    RunDir run(c.name);
    const fs::path db = run.appDir / "db" / "tvo_data.db";
    fs::remove(db);
    c.make(db);
    const std::string before = fs::exists(db) ? ReadFile(db) : std::string();
    const auto result = RunCli(run.Args("http://127.0.0.1:9", kSearch), kRunLimit);
    EXPECT_EQ(result.status, 66) << result.stderrText;
    EXPECT_THAT(AsPrintedHere(result.stderrText),
                HasSubstr("reference database unusable: " + db.string() + ": " + c.reason));
    EXPECT_FALSE(fs::exists(run.out));
    if (fs::exists(db)) {
        EXPECT_EQ(ReadFile(db), before);
    }
}

void WriteSql(const fs::path& file, const char* sql)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Database, CliBrokenDatabase,
    ::testing::Values(BrokenDb{"RandomBytes",
                               [](const fs::path& db) {
                                   std::string bytes(64 * 1024, '\0');
                                   unsigned x = 12345;
                                   for (char& b : bytes)
                                       b = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
                                   std::ofstream(db, std::ios::binary) << bytes;
                               },
                               "file is not a database"},
                      BrokenDb{"WrongSchema",
                               [](const fs::path& db) {
                                   WriteSql(db, "CREATE TABLE T01_AREA (ID INTEGER, Name TEXT);");
                               },
                               "no such column"},
                      BrokenDb{"OtherTables", [](const fs::path& db) { WriteSql(db, "CREATE TABLE jobs (x);"); },
                               "no such table: T01_AREA"},
                      BrokenDb{"EmptyFile", [](const fs::path& db) { std::ofstream{db}; }, "no such table: T01_AREA"},
                      BrokenDb{"Missing", [](const fs::path&) {}, "file not found"}),
    [](const ::testing::TestParamInfo<BrokenDb>& param) { return std::string(param.param.name); });

// --- signals and a closed stderr ------------------------------------------------------------------

// SIGHUP (the terminal closed) stops the run as Ctrl-C does: exit 2, the rows so far, a complete file.
TEST(CliResilience, SighupStopsTheRunWithACompleteFile)
{
    if (CliIsWindowsBuild())
        GTEST_SKIP() << "Wine ends a program at once on SIGHUP; Windows has no such signal (a closing console "
                        "window is a console event)";
    RunDir run("sighup");
    SampleSite site(run.truth, kSite);
    Child cli(CliCommand(run.Args(site.BaseUrl(), Join(kSearch, {"--pace-ms", "150"}))), false);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ReadCsv(run.out).rows.size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    cli.Signal(SIGHUP);
    EXPECT_EQ(cli.Wait(10s), 2);
    ExpectFileRight(run, kDbOnly, {}, true);
    EXPECT_LT(ReadCsv(run.out).rows.size(), 9u) << "the run did not stop";
}

// A stderr whose reader has gone (`tovaro-cli ... 2>&1 | head -0`): the progress lines and the list
// of failed pages are lost, the run goes to its end and its status (4: a page failed three times,
// which has no row).
TEST(CliResilience, ClosedStderrDoesNotEndTheRun)
{
    const auto visits = Visits();
    ASSERT_GE(visits.size(), 3u);
    RunDir run("closed-stderr");
    {
        SampleSite site(run.truth, Join(kSite, {"--busy-path", visits[1], "--busy-count", "3"}));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        Child cli(CliCommand(run.Args(site.BaseUrl(), kSearch)), false, fds[1]);
        close(fds[1]);
        EXPECT_EQ(cli.Wait(kRunLimit), 4);
    }
    ExpectFileRight(run, kDbOnly);
    EXPECT_EQ(ReadCsv(run.out).rows.size(), visits.size());
}

} // namespace
} // namespace tovaro::e2e
