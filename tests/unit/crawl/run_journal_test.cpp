/*
 * Exercises the resume journal kept beside the CSV output. RunJournal writes a conditions line,
 * then one checksummed record per posting done, search finished or tally. ReadJournal replays
 * these into the last resume point, the finished searches, per-search counts of paths done, and
 * the counts of earlier parts added up. A torn or damaged tail is skipped, and Continue cuts the
 * file to wholeBytes before appending. The fixture gives each test process its own temp directory,
 * created in SetUp and removed in TearDown.
 */
#include "crawl/run_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/checksum.h"
#include "common/line_reader.h"
#include "crawl/journal_tally.h"

namespace tovaro {
namespace {

namespace fs = std::filesystem;

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at once out of each other's
        // files.
        dir_ = fs::temp_directory_path() / ("run_journal_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = JournalPath(dir_ / "out.csv");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A record to write: a posting done (with its path) or a search finished (no path).
    struct Rec {
        // The search's index; with an empty path the record says that search finished.
        int search;
        // The CSV's length in bytes, its row count and its checksum at that moment, in the order
        // the CSV check below builds it.
        ResumePoint point;
        std::string path;
    };
    // A journal with the conditions "c1" and the given records.
    void Write(const std::vector<Rec>& records)
    {
        // Create starts a new journal with the conditions "c1" before any record is added.
        RunJournal journal;
        ASSERT_TRUE(journal.Create(path_, "c1"));
        for (const auto& r : records)
            ASSERT_TRUE(r.path.empty() ? journal.RecordFinished(r.search, r.point)
                                       : journal.RecordDone(r.search, r.path, r.point));
    }
    // Writes raw bytes past the journal's own records, to stand for a torn or foreign tail.
    void Append(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::app) << bytes; }

    fs::path dir_, path_;
};

TEST_F(JournalTest, NameIsTheCsvNameWithResumeAdded)
{
    EXPECT_EQ(JournalPath("/a/b/x.csv"), fs::path("/a/b/x.csv.resume"));
}

TEST_F(JournalTest, RecordsGiveTheLastPointTheFinishedSearchesAndThePathsDone)
{
    // Search 0 records a path and then finishes, search 2 records three paths with "/jobdetail/2/"
    // twice, and search 3 records one. The expected results are: last point {400, 7, 33} from the
    // final record, finished searches {0}, and DoneIn(2) counting "/jobdetail/2/" as 2. A path
    // with a blank in it reads back whole.
    Write({{0, {100, 1, 11}, "/jobdetail/1/"},
           {0, {100, 1, 11}, ""},
           {2, {180, 2, 22}, "/jobdetail/2/"},
           {2, {180, 2, 22}, "/jobdetail/with blank/"},
           {2, {240, 3, 23}, "/jobdetail/2/"}, // listed twice in the search: done twice
           {3, {400, 7, 33}, "/hw-jobdetail/3/"}});
    const auto read = ReadJournal(path_);
    ASSERT_TRUE(read) << read.Error();
    EXPECT_EQ(read->conditions, "c1");
    ASSERT_TRUE(read->last);
    EXPECT_EQ(*read->last, (ResumePoint{400, 7, 33}));
    // With nothing torn, the readable part is the whole file.
    EXPECT_EQ(read->wholeBytes, static_cast<long long>(fs::file_size(path_)));
    EXPECT_EQ(read->finishedSearches, (std::set<int>{0}));
    ASSERT_TRUE(read->DoneIn(2));
    EXPECT_EQ(*read->DoneIn(2), (std::map<std::string, int>{{"/jobdetail/2/", 2}, {"/jobdetail/with blank/", 1}}));
    // Search 1 never wrote a record, so it has no map at all rather than an empty one.
    EXPECT_FALSE(read->DoneIn(1));
}

TEST_F(JournalTest, TornOrDamagedTailIsIgnored)
{
    const ResumePoint good{900, 5, 77};
    struct Case {
        const char* name;
        // Each tail goes after two good records, so whatever it holds, reading must end at the
        // good record for search 1.
        std::string tail;
    };
    // clang-format off
    const Case cases[] = {
        {"cut short", "D 1 1000 6 8 /x/ 1a2b"},
        {"cut before its line end", "D 1 1000 6 8 /x/ 00000000"},
        {"wrong crc", "D 1 1000 6 8 /x/ 00000000\n"},
        {"garbage", "\x01\x02\x03\n"},
        {"crc of another line", "E 9 9 9 9 8a1c3f9e\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write({{0, {100, 0, 1}, ""}, {1, good, "/jobdetail/5/"}});
        // The size before the tail is what wholeBytes must report.
        const auto whole = static_cast<long long>(fs::file_size(path_));
        Append(c.tail);
        const auto read = ReadJournal(path_);
        ASSERT_TRUE(read) << read.Error();
        ASSERT_TRUE(read->last);
        EXPECT_EQ(*read->last, good);
        EXPECT_EQ(read->wholeBytes, whole);
        // The tail's path is never added to search 1.
        EXPECT_EQ(read->DoneIn(1)->size(), 1u);

        // Going on cuts the damaged tail off before appending.
        RunJournal journal;
        // Continue cuts the file back to wholeBytes, so the record appended next follows the good
        // ones and reads back.
        ASSERT_TRUE(journal.Continue(path_, read->wholeBytes));
        ASSERT_TRUE(journal.RecordFinished(2, {950, 5, 78}));
        const auto again = ReadJournal(path_);
        ASSERT_TRUE(again && again->last);
        EXPECT_EQ(*again->last, (ResumePoint{950, 5, 78}));
        EXPECT_TRUE(again->Finished(2));
    }
}

TEST_F(JournalTest, TheCsvIsCheckedAgainstTheLastPoint)
{
    const fs::path csv = dir_ / "out.csv";
    // Three CRLF lines of 6 bytes each, so the point is {18, 2, CRC of those 18 bytes}.
    const std::string written = "head\r\nrow1\r\nrow2\r\n";
    const ResumePoint point{static_cast<long long>(written.size()), 2, Crc32(written)};
    struct Case {
        const char* name;
        std::string bytes;
        bool same;
    };
    // A file matches when its first 18 bytes are the ones written; bytes after them count as a
    // torn row. Example: the LF file is 19 bytes long but its first 18 differ, so it fails.
    const Case cases[] = {
        {"as written", written, true},
        {"a torn row after it", written + "row3-to", true},
        {"line ends saved as LF", "head\nrow1\nrow2\nxxx\n", false},
        {"two rows swapped", "head\r\nrow2\r\nrow1\r\n", false},
        {"a byte flipped", "head\r\nrow1\r\nrow3\r\n", false},
        {"shorter", "head\r\nrow1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(csv, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(static_cast<bool>(CheckCsvAgainstJournal(csv, point)), c.same);
        // The file's bytes must be the same after the check as before it.
        EXPECT_EQ(ReadFileBytes(csv), c.bytes) << "the check only reads";
    }
    fs::remove(csv);
    // A CSV that no longer exists fails the check.
    EXPECT_FALSE(CheckCsvAgainstJournal(csv, point)) << "a file removed since";
}

TEST_F(JournalTest, OnlyAFileOrNothingMayTakeTheJournalsPlace)
{
    // No file at the journal path is accepted, as is an ordinary file with old content.
    EXPECT_TRUE(CheckJournalPath(path_));
    std::ofstream(path_) << "old";
    EXPECT_TRUE(CheckJournalPath(path_));
    fs::remove(path_);
    fs::create_directory(path_);
    EXPECT_FALSE(CheckJournalPath(path_));
    fs::remove(path_);
#ifndef _WIN32
    // The link points at a target that does not exist.
    fs::create_symlink(dir_ / "elsewhere", path_);
    EXPECT_FALSE(CheckJournalPath(path_)) << "a link, even to nothing";
    EXPECT_FALSE(ReadJournal(path_));
    RunJournal journal;
    EXPECT_FALSE(journal.Create(path_, "c1")) << "a link is not followed";
    // Create left no file at the link's target.
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
    fs::remove(path_);
    // Only the owner may read or write the FIFO, and nothing ever opens it for reading.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_FALSE(CheckJournalPath(path_));
    EXPECT_FALSE(journal.Create(path_, "c1")) << "a FIFO without a reader is not waited on";
#endif
}

TEST_F(JournalTest, RefusedWhenMissingForeignOrWithoutConditions)
{
    EXPECT_FALSE(ReadJournal(path_)); // none
    std::ofstream(path_, std::ios::binary) << "not a journal\n";
    EXPECT_FALSE(ReadJournal(path_));
    // Only the conditions line is written, so cutting 3 bytes tears that very line.
    Write({});
    const std::string bytes = ReadFileBytes(path_);
    std::ofstream(path_, std::ios::binary) << bytes.substr(0, bytes.size() - 3); // the conditions line torn
    EXPECT_FALSE(ReadJournal(path_));
}

TEST_F(JournalTest, JournalWithoutRecordsHasNoPoint)
{
    Write({});
    const auto read = ReadJournal(path_);
    ASSERT_TRUE(read) << read.Error();
    // Reading still succeeds; only the resume point is absent.
    EXPECT_FALSE(read->last);
}

TEST_F(JournalTest, RemoveDeletesTheFile)
{
    RunJournal journal;
    ASSERT_TRUE(journal.Create(path_, "c1"));
    journal.Remove();
    EXPECT_FALSE(fs::exists(path_));
}

TEST(RunConditions, DifferWhenAnythingOfTheRunDiffers)
{
    SearchSnapshot s;
    s.places = {{0, Utf8ToSjis("a")}, {3, Utf8ToSjis("b")}};
    s.categories = {{2, Utf8ToSjis("x"), 0, {}, "food"}};
    const RunOptions plain;
    const std::string base = RunConditions(s, "http://h", plain);
    // The base URL with and without a final slash must give the same conditions.
    EXPECT_EQ(RunConditions(s, "http://h/", plain), base) << "a final / is dropped by the run too";

    std::vector<std::string> others;
    // Copies the baseline, applies one change and keeps the result, so each entry differs from the
    // base in just one thing.
    auto changed = [&](auto change) {
        SearchSnapshot t = s;
        RunOptions o = plain;
        std::string url = "http://h";
        change(t, o, url);
        others.push_back(RunConditions(t, url, o));
    };
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.places.pop_back(); });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.places[1].text = Utf8ToSjis("c"); });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.prefecture = 13; });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.categories[0].code = "shop"; });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.employmentTypes[2] = true; });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.freeWord = Utf8ToSjis(";sort=1"); });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.sortOrder = 1; });
    changed([](SearchSnapshot&, RunOptions& o, std::string&) { o.unique = true; });
    changed([](SearchSnapshot&, RunOptions& o, std::string&) { o.skipKnown = {"old.csv"}; });
    changed([](SearchSnapshot&, RunOptions&, std::string& url) { url = "http://other"; });
    // Each entry is compared with the base only, not with the other entries.
    for (std::size_t i = 0; i < others.size(); ++i)
        EXPECT_NE(others[i], base) << "change " << i;
}

// Each record carries what its part counted since the record before; reading the journal adds the
// parts up as the report of the whole file needs them. A torn record's counts are not taken.
TEST_F(JournalTest, PartsAddUpForTheReport)
{
    using namespace std::chrono_literals;
    // A fixed instant; only offsets from it are checked.
    const auto t0 = std::chrono::system_clock::from_time_t(1'797'123'600);
    const auto search = [](int number, int rows, int total) {
        SearchTally s;
        s.number = number;
        s.condition = Utf8ToSjis("c" + std::to_string(number));
        s.address = "a" + std::to_string(number);
        // Rows and visited postings are set equal for these tallies.
        s.rows = s.visited = rows;
        s.total = total;
        return s;
    };
    RunResult part; // as the worker counts it
    // Shared by every TallyTokens call of one part and reset with it, while each record carries
    // only what changed since the previous one.
    JournalMark mark;
    {
        RunJournal journal;
        ASSERT_TRUE(journal.Create(path_, "c1"));
        ASSERT_TRUE(journal.RecordPartBegan(t0));
        part.downloadsTried = 3;
        part.tally.columnsFilled[2] = 1;
        // Failure x was counted under search 0.
        part.failedPages = {{"http://s/x/", "HTTP 500", 0}};
        ASSERT_TRUE(journal.RecordDone(0, "/j/1/", {10, 1, 1}, TallyTokens(part, search(0, 1, 9), mark, t0 + 1s)));
        part.tally.unconvertible = 1;
        part.tally.unconvertibleExamples = {{"http://s/j/2/", Col::CompanyName, "株😀", "😀", U'\U0001F600'}};
        // Failure y is counted under search 1, the search the next record tallies.
        part.failedPages.push_back({"http://s/y/", "HTTP 500", 1, DownloadFailure::HttpStatus});
        ASSERT_TRUE(journal.RecordTally(1, {10, 1, 1}, TallyTokens(part, search(1, 0, 4), mark, t0 + 2s)));
    }
    part = RunResult{};
    mark = JournalMark{};
    {
        // The resumed part walks search 0 again: its earlier failure is gone, search 1's stays.
        RunJournal journal;
        ASSERT_TRUE(journal.Continue(path_, static_cast<long long>(fs::file_size(path_))));
        ASSERT_TRUE(journal.RecordPartBegan(t0 + 60s));
        part.downloadsTried = 2;
        part.tally.columnsFilled[2] = 1;
        // The second part runs from t0+60s to t0+65s with 2 downloads.
        ASSERT_TRUE(journal.RecordFinished(0, {20, 2, 2}, TallyTokens(part, search(0, 1, 8), mark, t0 + 65s)));
    }
    const std::string whole = ReadFileBytes(path_);
    for (const bool torn : {false, true}) {
        SCOPED_TRACE(torn ? "torn" : "whole");
        if (torn) {
            // The third part's 7 downloads and its record must not be counted, because 3 bytes are
            // cut from that record.
            part.downloadsTried = 7;
            RunJournal journal;
            ASSERT_TRUE(journal.Continue(path_, static_cast<long long>(whole.size())));
            ASSERT_TRUE(journal.RecordDone(2, "/j/9/", {30, 3, 3}, TallyTokens(part, search(2, 1, 1), mark, t0 + 70s)));
            fs::resize_file(path_, fs::file_size(path_) - 3);
        }
        const auto read = ReadJournal(path_);
        ASSERT_TRUE(read) << read.Error();
        const RunResult& r = read->earlier;
        EXPECT_EQ(r.rowsWritten, 2);
        // The sum 3 + 2; the torn third part adds nothing.
        EXPECT_EQ(r.downloadsTried, 5);
        EXPECT_EQ(r.tally.columnsFilled[2], 2);
        EXPECT_EQ(r.tally.unconvertible, 1);
        ASSERT_EQ(r.tally.unconvertibleExamples.size(), 1u);
        EXPECT_EQ(r.tally.unconvertibleExamples[0].text, "株😀");
        // Failure x is dropped because the second part walked search 0 again; y stays.
        EXPECT_EQ(r.failedPages,
                  (std::vector<FailedPage>{{"http://s/y/", "HTTP 500", 1, DownloadFailure::HttpStatus}}));
        ASSERT_EQ(r.tally.searches.size(), 2u);
        EXPECT_EQ(r.tally.searches[0].rows, 2);
        EXPECT_EQ(r.tally.searches[0].total, 8) << "as the latest part saw it";
        EXPECT_EQ(r.tally.searches[0].condition, Utf8ToSjis("c0"));
        EXPECT_EQ(r.tally.searches[1].total, 4);
        ASSERT_EQ(r.earlierParts.size(), 1u);
        EXPECT_EQ(r.earlierParts[0].began, t0);
        EXPECT_EQ(r.earlierParts[0].ended, t0 + 2s);
        EXPECT_EQ(r.began, t0 + 60s);
        // The first part ran t0 to t0+2s and the second 5s, which adds up to 7s.
        EXPECT_EQ(RunDuration(r), 7s);
        EXPECT_EQ(read->finishedSearches, (std::set<int>{0}));
        // A part that could not even open the file leaves its rows as they were.
        EXPECT_EQ(MergeParts(r, RunResult{}).rowsWritten, 2);
    }
}

} // namespace
} // namespace tovaro
