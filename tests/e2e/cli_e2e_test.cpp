// tovaro-cli against the sample site: rows equal the site's ground truth, searches in order, the
// total caps the visits, Ctrl-C keeps a complete file, and every way a run can end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "common/sjis_text.h"
#include "crawl/category_tree.h"
#include "crawl/run_journal.h"
#include "e2e_support.h"
#include "refdata/reference_database.h"

namespace tovaro::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// CSV columns that hold each row's place and its category caption.
constexpr std::size_t kAreaColumn = 1, kCategoryColumn = 2;

// Keeps the search entries when `search` is true, and every other kind of entry when it is false.
std::vector<TruthEntry> OfKind(const std::vector<TruthEntry>& truth, bool search)
{
    std::vector<TruthEntry> out;
    for (const auto& e : truth)
        if ((e.kind == "search") == search)
            out.push_back(e);
    return out;
}

TEST(CliEndToEnd, EveryVisitedPostingGivesOneRowEqualToTheTruth)
{
    RunDir run("rows");
    std::vector<std::string> searches;
    {
        SampleSite site(run.truth, {"--seed", "7", "--max-postings", "6"});
        const auto result = RunCli(run.Args(site.BaseUrl(), {"--place", "北海道", "--place", "沖縄県", "--category",
                                                             "1", "--category", "0", "--type", "2", "--sort", "1"}));
        ASSERT_EQ(result.status, 0) << result.stderrText;
    }
    const Csv csv = ReadCsv(run.out);
    ASSERT_TRUE(csv.complete);
    const auto truth = ReadTruth(run.truth);
    ExpectRowsEqualTruth(csv, truth);

    // Categories 0 and its sub-category 1 together: the top-level node alone is searched, for every
    // place in list order. The total caps the visits: each search's rows are exactly its visit list.
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(run.appDir));
    const auto tree = BuildCategoryTree(db.ReadJobCategories().ValueOr({}));
    // Prefecture parts 0 and 46 are read for the two places, 北海道 and 沖縄県, which make up the
    // expected search paths.
    const auto north = db.ReadPrefecturePart(0).ValueOr({}).value();
    const auto south = db.ReadPrefecturePart(46).ValueOr({}).value();
    const std::string job = Trim(tree[0].code);
    const auto found = OfKind(truth, true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, "/" + north.areaCtgr + "/jlist/" + north.areaAlpha + "/" + job + "/btp3/srt2/");
    EXPECT_EQ(found[1].path, "/" + south.areaCtgr + "/jlist/" + south.areaAlpha + "/" + job + "/btp3/srt2/");
    // Rows after the header follow the searches in order, and within each search its visits in
    // order; `row` walks them together.
    std::size_t row = 1;
    for (const auto& search : found) {
        // A negative total counts as 0, so a search reporting no total may have no visits.
        EXPECT_LE(search.visits.size(), static_cast<std::size_t>(std::max(search.total, 0)));
        for (const auto& path : search.visits) {
            ASSERT_LT(row, csv.rows.size());
            // Column 28 holds the page address, which ends with the visited path.
            EXPECT_THAT(csv.rows[row][28], ::testing::EndsWith(path));
            // The first search is the northern one, so its rows carry 北海道.
            const std::string place = &search == &found[0] ? "北海道" : "沖縄県";
            EXPECT_EQ(csv.rows[row][kAreaColumn], place);
            EXPECT_EQ(csv.rows[row][kCategoryColumn], SjisToUtf8(Trim(tree[0].text)));
            ++row;
        }
    }
    // The run leaves no temporary file in the database folder.
    EXPECT_FALSE(fs::exists(run.appDir / "db" / "tmp.dat"));
}

TEST(CliEndToEnd, CitiesOfOnePrefectureWithSubCategoryCaption)
{
    RunDir run("cities");
    {
        SampleSite site(run.truth, {"--seed", "3", "--max-postings", "3"});
        // A base address given with a final slash: page addresses still have one slash before the path.
        const auto result = RunCli(
            run.Args(site.BaseUrl() + "/", {"--area", "13", "--place", "新宿区", "--place", "千代田区", "--category",
                                            "1", "--word", "カフェ 店員"}));
        // Status 1 is also accepted, since it is the end for a search where nothing was found (see
        // OtherEnds).
        ASSERT_TRUE(result.status == 0 || result.status == 1) << result.stderrText;
    }
    const Csv csv = ReadCsv(run.out);
    ASSERT_TRUE(csv.complete);
    const auto truth = ReadTruth(run.truth);
    ExpectRowsEqualTruth(csv, truth);
    const auto found = OfKind(truth, true);
    ASSERT_EQ(found.size(), 2u);
    // list order: 千代田区 comes before 新宿区 whatever the order on the command line
    EXPECT_THAT(found[0].path, ::testing::HasSubstr("/wrd%e3%82%ab%e3%83%95%e3%82%a7+%e5%ba%97%e5%93%a1/"));
    ReferenceDatabase db;
    ASSERT_TRUE(db.OpenReferenceDatabase(run.appDir));
    // 千代田区's part supplies the city segment that must appear in the first search's path.
    const auto chiyoda = db.ReadCityPart(13, Utf8ToSjis("千代田区")).ValueOr({}).value();
    EXPECT_THAT(found[0].path, ::testing::HasSubstr("/" + chiyoda.cityAlpha + "/"));
    const auto tree = BuildCategoryTree(db.ReadJobCategories().ValueOr({}));
    // Every row's place begins with the prefecture's name, and its category is the parent caption,
    // then " > ", then the sub-category caption.
    for (std::size_t r = 1; r < csv.rows.size(); ++r) {
        EXPECT_THAT(csv.rows[r][kAreaColumn], ::testing::StartsWith("東京都"));
        EXPECT_EQ(csv.rows[r][kCategoryColumn],
                  SjisToUtf8(Trim(tree[0].text)) + " > " + SjisToUtf8(Trim(tree[1].text)));
    }
}

// SIGINT in the middle of a run must end it with status 2 within 6 s, keeping a complete CSV of
// the rows written so far.
TEST(CliEndToEnd, CtrlCKeepsTheRowsAndACompleteFile)
{
    RunDir run("cancel");
    SampleSite site(run.truth, {"--seed", "5", "--max-postings", "8"});
    // A pause of 100 ms: slow enough to stop mid-run.
    Child cli(CliCommand({"--out", run.out.string(), "--app-dir", run.appDir.string(), "--base-url", site.BaseUrl(),
                          "--pace-ms", "100", "--all-places", "--category", "0"}),
              false);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Rows include the header, so the wait lasts until at least 3 data rows are written, or the
    // deadline passes.
    while (ReadCsv(run.out).rows.size() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const auto stopAsked = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    const auto status = cli.Wait(10s);
    ASSERT_EQ(status, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, 6s);
    const Csv csv = ReadCsv(run.out);
    EXPECT_TRUE(csv.complete);
    ExpectRowsEqualTruth(csv, ReadTruth(run.truth), true);
    // Fewer than 200 rows shows the run stopped before visiting every place.
    EXPECT_LT(csv.rows.size(), 200u);
    EXPECT_FALSE(fs::exists(run.appDir / "db" / "tmp.dat"));
}

// A site never reached: no file is made (an earlier one stays, see output_files_test.cpp).
TEST(CliEndToEnd, UnreachableSiteEndsWith9AndNoFile)
{
    RunDir run("unreachable");
    // Nothing listens at this address, so the run ends with status 9 and leaves no CSV, journal or
    // temporary file.
    const auto result = RunCli(run.Args("http://127.0.0.1:9", {"--place", "東京都", "--category", "0"}));
    EXPECT_EQ(result.status, 9) << result.stderrText;
    EXPECT_FALSE(fs::exists(run.out));
    EXPECT_FALSE(fs::exists(JournalPath(run.out)));
    EXPECT_FALSE(fs::exists(run.appDir / "db" / "tmp.dat"));
}

TEST(CliEndToEnd, OtherEnds)
{
    RunDir run("ends");
    // With --pages-total 0 the site reports no postings for any search.
    SampleSite site(run.truth, {"--pages-total", "0"});
    // Nothing found: every search reports 0.
    EXPECT_EQ(RunCli(run.Args(site.BaseUrl(), {"--place", "東京都", "--category", "0"})).status, 1);
    // Only the header row is written when nothing is found.
    EXPECT_EQ(ReadCsv(run.out).rows.size(), 1u);
    // The output file cannot be opened.
    auto args = run.Args(site.BaseUrl(), {"--place", "東京都", "--category", "0"});
    // The folder does not exist, so the output cannot be opened; the run ends with status 3 and
    // stderr names the file.
    args[1] = (run.appDir / "no-such-folder" / "x.csv").string();
    const auto noFile = RunCli(args);
    EXPECT_EQ(noFile.status, 3);
    EXPECT_THAT(noFile.stderrText, ::testing::HasSubstr("x.csv"));
    // Bad arguments name the argument.
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // clang-format off
    const Case cases[] = {
        {{"--place", "東京都", "--category", "0"}, "--out"},
        {{"--out", "x.csv", "--category", "0"}, "--place"},
        {{"--out", "x.csv", "--place", "東京都"}, "--category"},
        {{"--out", "x.csv", "--place", "東京", "--category", "0", "--app-dir", run.appDir.string()}, "東京"},
        {{"--out", "x.csv", "--place", "東京都", "--category", "99999", "--app-dir", run.appDir.string()}, "99999"},
        {{"--out", "x.csv", "--place", "東京都", "--category", "0", "--sort", "6"}, "--sort"},
        {{"--out", "x.csv", "--place", "東京都", "--category", "0", "--bogus"}, "--bogus"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Each bad command line ends with status 64, and stderr names the argument at fault.
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 64) << c.named;
        EXPECT_THAT(r.stderrText, ::testing::HasSubstr(c.named));
    }
}

} // namespace
} // namespace tovaro::e2e
