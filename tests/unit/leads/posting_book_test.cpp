/*
 * Exercises PostingBook, a store of job postings kept in an SQLite file that has a write-ahead
 * file beside it while open. A run is begun or continued for a conditions string, postings are
 * recorded as fetched, listed or ended, EndUnlisted ends what a complete run no longer saw, and
 * FinishRun returns the run's counts. ForEach streams postings back for export. The tests also
 * cover which files Open refuses, a second handle on a busy book, and what survives a dropped
 * transaction or a killed process.
 */
#include "leads/posting_book.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#endif

#include "common/platform.h"

namespace tovaro {

// For a readable failure (internal linkage, found beside RunCounts).
static std::ostream& operator<<(std::ostream& out, const RunCounts& c)
{
    return out << "{new " << c.newPostings << ", again " << c.listedAgain << ", ended " << c.ended << "}";
}

namespace {

namespace fs = std::filesystem;

// Book times here are whole seconds since the clock's epoch, so T(110) exports as firstSeen 110.
BookTime T(long long seconds)
{
    return BookTime(std::chrono::seconds(seconds));
}

// A row whose values tell the posting and the version apart; one value holds bytes no separator
// could stand for.
Utf8Row Row(const std::string& address, int version = 1)
{
    // Every field starts as "値<index> <address> v<version>", so a row that comes back shows which
    // column, posting and fetch it belongs to.
    Utf8Row row;
    for (std::size_t i = 0; i < kJobColumnCount; ++i)
        row.fields[i] = "値" + std::to_string(i) + " " + address + " v" + std::to_string(version);
    // The explicit length keeps the embedded NUL and the bytes after it, where a plain C string
    // would stop; the 3000 extra characters make the value long.
    row[Col::JobContent] = std::string("改行\nタブ\t区切り\x1F終端\0後", 34) + std::string(3000, 'x');
    // One field is left empty, so empty values also make the round trip.
    row[Col::CompanyFax].clear();
    // Characters outside the common Japanese ranges, and bytes that are not UTF-8, cut short at the end.
    row[Col::CompanyBusiness] = "×é😀ｱｲ①■\xFF\xFE\xED\xA0\x80\xE0\x80\xAF\xE3\x81"
                                "A\xE3\x81";
    row[Col::PageUrl] = address;
    return row;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode, so the refusal cases can compare contents byte for
    // byte.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    // Truncates and writes the bytes unchanged; an empty string leaves an empty file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What an export gives of one posting.
struct Exported {
    std::string address;
    std::string jobNo; // the row's first value
    // Seconds of the posting's first-seen time, in the same units T takes.
    long long firstSeen;
    EndReason ended;
    bool operator==(const Exported&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Exported& e)
{
    return out << "{" << e.address << " " << e.jobNo << " first " << e.firstSeen << " ended "
               << static_cast<int>(e.ended) << "}";
}

class PostingBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep concurrent test processes and tests apart; remove_all
        // first clears whatever an earlier killed run left.
        dir_ = fs::temp_directory_path() / ("posting_book_test_" + std::to_string(::getpid()) + "_" + test->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The book's file name is non-ASCII, so the path conversion is exercised too.
        path_ = dir_ / PathFromUtf8("取得履歴.db");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<PostingBook> OpenBook(const fs::path& path)
    {
        BookOpening opening = PostingBook::Open(path);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function returning
        // a value; a failed open yields a null book that callers check with ASSERT_TRUE.
        EXPECT_TRUE(opening) << opening.failure.error;
        return std::move(opening.book);
    }
    std::unique_ptr<PostingBook> OpenBook() { return OpenBook(path_); }

    static std::vector<Exported> Export(PostingBook& book, BookSelection selection = {})
    {
        std::vector<Exported> out;
        // Returning true keeps the walk going over every selected posting.
        const auto handed = book.ForEach(selection, [&](const BookPosting& p) {
            out.push_back({p.address, p.values.fields[0], p.firstSeen.time_since_epoch().count(), p.endReason});
            return true;
        });
        EXPECT_TRUE(handed) << handed.Error();
        return out;
    }

    fs::path dir_, path_;
};

// Runs one after another on one book: what each run records and what it counts, and which
// postings have ended after it.
TEST_F(PostingBookTest, RunsCountNewListedAgainAndEnded)
{
    struct Run {
        const char* name;
        std::string conditions;
        bool complete;
        std::vector<std::string> fetched, listed, gone;
        // Expected counts in the order {new, listed again, ended}.
        RunCounts counts;
        std::map<std::string, EndReason> ended; // after the run
    };
    // In the second run, /a/ is only listed and /b/ is fetched again, and both count as listed
    // again. In the fifth, /b/ is untouched, so EndUnlisted ends it as Unlisted, while /c/,
    // already Gone, is not counted again. In the sixth, listing or fetching /b/ and /c/ clears
    // their end, and the untouched /a/ is ended instead.
    const std::string c = "Tokyo/food complete", d = "Osaka/food complete";
    // clang-format off
    const std::vector<Run> runs = {
        {"first run: all new", c, true, {"/a/", "/b/", "/c/"}, {}, {}, {3, 0, 0}, {}},
        {"held postings listed or fetched again; a 404 ends one", c, true, {"/b/"}, {"/a/"}, {"/c/"},
         {0, 2, 1}, {{"/c/", EndReason::Gone}}},
        {"other conditions end nothing they never listed", d, true, {"/d/"}, {}, {}, {1, 0, 0},
         {{"/c/", EndReason::Gone}}},
        {"a run not in complete mode ends nothing", c, false, {"/a/"}, {}, {}, {0, 1, 0},
         {{"/c/", EndReason::Gone}}},
        {"a complete run of the same conditions ends what it no longer lists", c, true, {}, {"/a/"}, {},
         {0, 1, 1}, {{"/b/", EndReason::Unlisted}, {"/c/", EndReason::Gone}}},
        {"a posting listed again is live again", c, true, {"/b/"}, {"/c/"}, {}, {0, 2, 1},
         {{"/a/", EndReason::Unlisted}}},
        {"a 404 of a posting the book never held records nothing", d, true, {}, {"/d/"}, {"/x/"}, {0, 1, 0},
         {{"/a/", EndReason::Unlisted}}},
    };
    // clang-format on
    auto book = OpenBook();
    ASSERT_TRUE(book);
    // Every step takes the next second, so times only increase and each fetch's row version
    // differs.
    long long clock = 1000;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const auto run = book->BeginRun(r.conditions, T(++clock), r.complete);
        ASSERT_TRUE(run) << run.Error();
        for (const auto& a : r.listed)
            ASSERT_TRUE(book->RecordListed(*run, a, T(++clock)));
        for (const auto& a : r.fetched) {
            const long long at = ++clock;
            ASSERT_TRUE(book->RecordFetched(*run, a, Row(a, static_cast<int>(at)), T(at)));
        }
        for (const auto& a : r.gone)
            ASSERT_TRUE(book->RecordEnded(*run, a, T(++clock), EndReason::Gone));
        // EndUnlisted is called in every run; as the expectations show, it ends something only in
        // a complete run and only among postings its own conditions had listed.
        ASSERT_TRUE(book->EndUnlisted(*run, T(++clock)));
        const auto counts = book->FinishRun(*run, T(++clock));
        ASSERT_TRUE(counts) << counts.Error();
        EXPECT_EQ(*counts, r.counts);
        std::map<std::string, EndReason> ended;
        // Export includes ended postings, so the map holds every posting ended so far, not only
        // those of this run.
        for (const auto& e : Export(*book))
            if (e.ended != EndReason::None)
                ended[e.address] = e.ended;
        EXPECT_EQ(ended, r.ended);
    }
    EXPECT_TRUE(*book->Holds("/d/"));
    EXPECT_FALSE(*book->Holds("/x/"));
    // Run id 1 is the first run; listing an address the book never held fails.
    EXPECT_FALSE(book->RecordListed(1, "/x/", T(++clock))) << "a posting the book does not hold";
    const auto latest = book->LatestRuns(2);
    ASSERT_TRUE(latest);
    ASSERT_EQ(latest->size(), 2u);
    // LatestRuns puts the newest run last, so back() is the seventh run.
    EXPECT_EQ(latest->back().conditions, d);
    EXPECT_EQ(latest->back().counts, runs.back().counts);
    ASSERT_TRUE(latest->back().finished);
}

TEST_F(PostingBookTest, ExportStreamsRowsInFirstSeenOrder)
{
    {
        // Neither run is complete, so only RecordEnded ends anything.
        auto book = OpenBook();
        ASSERT_TRUE(book);
        const auto first = book->BeginRun("c", T(100), false);
        ASSERT_TRUE(book->RecordFetched(*first, "/1/", Row("/1/"), T(110)));
        ASSERT_TRUE(book->RecordFetched(*first, "/2/", Row("/2/"), T(120)));
        const auto second = book->BeginRun("c", T(200), false);
        ASSERT_TRUE(book->RecordFetched(*second, "/1/", Row("/1/", 2), T(210)));
        ASSERT_TRUE(book->RecordFetched(*second, "/3/", Row("/3/"), T(220)));
        ASSERT_TRUE(book->RecordFetched(*second, "/4/", Row("/4/"), T(230)));
        ASSERT_TRUE(book->RecordEnded(*second, "/2/", T(240), EndReason::Gone));
    }
    // Closing the handle leaves no write-ahead file beside the book.
    EXPECT_FALSE(fs::exists(path_.string() + "-wal")) << "a closed book is one file";
    auto book = OpenBook();
    ASSERT_TRUE(book);
    const std::string v1 = Row("/1/", 2).fields[0], v2 = Row("/2/").fields[0], v3 = Row("/3/").fields[0],
                      v4 = Row("/4/").fields[0];
    struct Case {
        const char* name;
        BookSelection selection;
        std::vector<Exported> expected;
    };
    // /1/ keeps firstSeen 110 from its first fetch while its row is the version fetched at 210.
    // FirstSeenFrom includes a posting first seen at exactly the given time. FirstSeenByLast gives
    // only those first seen in the second run, which began at 200.
    const std::vector<Case> cases = {
        {"all, ended included, rows refreshed",
         {},
         {{"/1/", v1, 110, EndReason::None},
          {"/2/", v2, 120, EndReason::Gone},
          {"/3/", v3, 220, EndReason::None},
          {"/4/", v4, 230, EndReason::None}}},
        {"first seen from a time",
         {BookSelection::Kind::FirstSeenFrom, T(120)},
         {{"/2/", v2, 120, EndReason::Gone}, {"/3/", v3, 220, EndReason::None}, {"/4/", v4, 230, EndReason::None}}},
        {"first seen by the last run",
         {BookSelection::Kind::FirstSeenByLast},
         {{"/3/", v3, 220, EndReason::None}, {"/4/", v4, 230, EndReason::None}}},
        {"nothing after the last posting", {BookSelection::Kind::FirstSeenFrom, T(231)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Export(*book, c.selection), c.expected);
    }
    // Every value comes back byte for byte, and the callback can stop the walk.
    BookPosting kept;
    // Returning false stops the walk after the first posting; the result is the number handed,
    // here 1.
    const auto handed = book->ForEach({}, [&](const BookPosting& p) {
        kept = p;
        return false;
    });
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, 1);
    // The row holds an embedded NUL, control characters and invalid UTF-8, so equality shows the
    // book gives values back unaltered.
    EXPECT_EQ(kept.values, Row("/1/", 2));
    EXPECT_EQ(kept.lastFetched, T(210));
}

// A run resumed after an interruption (the handle gone mid-run, its run unfinished) records the same
// book and counts as an uninterrupted run, though it records some postings twice.
TEST_F(PostingBookTest, ResumedRunRecordsAsAnUninterruptedRun)
{
    const std::string conditions = "Tokyo complete";
    // Three postings recorded by a finished complete run: the state both books start from.
    const auto prepare = [&](PostingBook& book) {
        const auto run = book.BeginRun(conditions, T(1), true);
        ASSERT_TRUE(book.RecordFetched(*run, "/old/", Row("/old/"), T(2)));
        ASSERT_TRUE(book.RecordFetched(*run, "/kept/", Row("/kept/"), T(2)));
        ASSERT_TRUE(book.RecordFetched(*run, "/gone/", Row("/gone/"), T(2)));
        ASSERT_TRUE(book.FinishRun(*run, T(3)));
    };
    const auto record = [&](PostingBook& book, BookRunId run, int from, int to) {
        // The second run's four steps; record runs steps from up to to, so the interrupted book
        // gets the first three and the resumed one replays all four.
        const std::vector<std::function<bool()>> steps = {
            [&] { return book.RecordListed(run, "/kept/", T(11)).Ok(); },
            [&] { return book.RecordFetched(run, "/new1/", Row("/new1/"), T(12)).Ok(); },
            [&] { return book.RecordEnded(run, "/gone/", T(13), EndReason::Gone).Ok(); },
            [&] { return book.RecordFetched(run, "/new2/", Row("/new2/"), T(14)).Ok(); },
        };
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(steps[i]());
    };
    const auto finish = [&](PostingBook& book, BookRunId run) {
        ASSERT_TRUE(book.EndUnlisted(run, T(20)));
        const auto counts = book.FinishRun(run, T(21));
        ASSERT_TRUE(counts);
        // {2, 1, 2}: /new1/ and /new2/ are new, /kept/ is listed again, /gone/ ends through the
        // 404 and /old/, not seen, through EndUnlisted.
        EXPECT_EQ(*counts, (RunCounts{2, 1, 2}));
    };

    // A separate file recorded without interruption, whose export the resumed book must match.
    const fs::path whole = dir_ / "whole.db";
    {
        auto book = OpenBook(whole);
        prepare(*book);
        const auto run = book->BeginRun(conditions, T(10), true);
        record(*book, *run, 0, 4);
        finish(*book, *run);
    }
    BookRunId interrupted = 0;
    {
        auto book = OpenBook();
        prepare(*book);
        const auto run = book->BeginRun(conditions, T(10), true);
        interrupted = *run;
        // Leaving the block destroys the handle without EndUnlisted or FinishRun, so the run stays
        // unfinished.
        record(*book, *run, 0, 3);
    }
    auto book = OpenBook();
    // ContinueRun takes up the unfinished run of the same conditions instead of starting a new
    // one.
    const auto run = book->ContinueRun(conditions, T(15), true);
    ASSERT_TRUE(run);
    EXPECT_EQ(*run, interrupted);
    record(*book, *run, 0, 4); // the journal may have missed what the book got before the kill
    finish(*book, *run);
    auto wholeBook = OpenBook(whole);
    EXPECT_EQ(Export(*book), Export(*wholeBook));
    EXPECT_NE(*book->ContinueRun(conditions, T(30), true), interrupted) << "a finished run is not continued";
}

// Files that are not a usable book are refused with the reason and left as they were.
TEST_F(PostingBookTest, UnusableFilesAreRefusedUntouched)
{
    {
        auto book = OpenBook();
        const auto run = book->BeginRun("c", T(1), false);
        // 300 postings with 3000-byte values make the file larger than 16 pages of the 4096 bytes
        // the cases assume, so the page-8 and truncation cases hit real content.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(book->RecordFetched(*run, "/" + std::to_string(i) + "/", Row(std::to_string(i)), T(2)));
    }
    const std::string bookBytes = ReadBytes(path_);
    ASSERT_GT(bookBytes.size(), 16u * 4096);
    // Returns a copy of the good book with the same number of bytes overwritten at offset.
    const auto patched = [&](std::size_t offset, const std::string& bytes) {
        std::string b = bookBytes;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    // Three zero bytes that, followed by one low byte, form a four-byte big-endian integer.
    const std::string big = std::string("\0\0\0", 3);
    struct Case {
        const char* name;
        std::string bytes; // the file's contents; none: a folder
        BookRefusal refusal;
        const char* reason;
    };
    // In the SQLite header, offset 68 holds the application id and offset 60 the user version. A
    // foreign id, a zero id on a file with tables, and version 2 are each refused under their own
    // kind.
    const std::vector<Case> cases = {
        {"a text file", "仕事No.,指定エリア\r\n1,東京\r\n", BookRefusal::NotABook, "not an SQLite database"},
        {"a folder", "", BookRefusal::NotABook, "not a regular file"},
        {"an SQLite file of another kind", patched(68, std::string("\0\0\0\7", 4)), BookRefusal::NotABook,
         "of another kind"},
        {"an SQLite file with tables and no application id", patched(68, std::string(4, '\0')), BookRefusal::NotABook,
         "of another kind"},
        {"a newer version", patched(60, big + "\2"), BookRefusal::Newer, "book version 2"},
        {"a page overwritten", patched(8 * 4096, std::string(4096, 'U')), BookRefusal::Damaged, "damaged"},
        {"cut short", bookBytes.substr(0, bookBytes.size() / 2), BookRefusal::Damaged, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / "refused.db";
        fs::remove_all(path);
        // Empty bytes select the folder case: a directory is made at the path instead of a file.
        if (c.bytes.empty())
            fs::create_directory(path);
        else
            WriteBytes(path, c.bytes);
        const BookOpening opening = PostingBook::Open(path);
        EXPECT_FALSE(opening);
        EXPECT_EQ(opening.refusal, c.refusal);
        EXPECT_NE(opening.failure.error.find(c.reason), std::string::npos) << opening.failure.error;
        // Each error names both the reason and the file, and a Japanese message is given as well.
        EXPECT_NE(opening.failure.error.find("refused.db"), std::string::npos) << opening.failure.error;
        EXPECT_FALSE(opening.failure.japanese.empty());
        if (!c.bytes.empty()) {
            EXPECT_EQ(ReadBytes(path), c.bytes) << "never rebuilt";
        }
    }
    const BookOpening noFolder = PostingBook::Open(dir_ / "missing" / "book.db");
    // A path whose parent folder does not exist is CannotOpen rather than NotABook.
    EXPECT_EQ(noFolder.refusal, BookRefusal::CannotOpen) << noFolder.failure.error;
}

TEST_F(PostingBookTest, EmptyFileBecomesABook)
{
    // A zero-length file is opened as a new, empty book rather than refused.
    WriteBytes(path_, "");
    auto book = OpenBook();
    ASSERT_TRUE(book);
    EXPECT_FALSE(*book->Holds("/1/"));
}

// A second handle (another run) waits for the book and is refused as in use while the first holds
// it; the first's records are whole when the second gets the book.
TEST_F(PostingBookTest, SecondHandleIsRefusedWhileTheFirstHoldsTheBook)
{
    auto first = OpenBook();
    ASSERT_TRUE(first);
    const auto run = first->BeginRun("c", T(1), false);
    ASSERT_TRUE(first->RecordFetched(*run, "/1/", Row("/1/"), T(2)));
    const auto started = std::chrono::steady_clock::now();
    // The second open is allowed a 300 ms wait and must report InUse only after waiting most of
    // it.
    const BookOpening second = PostingBook::Open(path_, {std::chrono::milliseconds(300)});
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(second);
    EXPECT_EQ(second.refusal, BookRefusal::InUse) << second.failure.error;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    ASSERT_TRUE(first->RecordFetched(*run, "/2/", Row("/2/"), T(3))) << "the first goes on";
    first.reset();
    auto third = OpenBook();
    ASSERT_TRUE(third);
    // The third handle sees both postings, including the one recorded after the second open was
    // refused.
    EXPECT_EQ(Export(*third).size(), 2u);
}

// An open transaction that never commits (a batch dropped) leaves the postings recorded before it.
TEST_F(PostingBookTest, UncommittedBatchIsLost)
{
    {
        auto book = OpenBook();
        const auto run = book->BeginRun("c", T(1), false);
        ASSERT_TRUE(book->RecordFetched(*run, "/kept/", Row("/kept/"), T(2)));
        // BeginBatch opens a transaction that nothing here commits; destroying the handle at the
        // end of the block drops it.
        ASSERT_TRUE(book->BeginBatch());
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(book->RecordFetched(*run, "/lost" + std::to_string(i), Row("/lost/"), T(3)));
    }
    auto book = OpenBook();
    const auto all = Export(*book);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].address, "/kept/");
    // Run 1's counts include only the posting recorded before the batch.
    EXPECT_EQ(*book->Counts(1), (RunCounts{1, 0, 0}));
}

#ifndef _WIN32
// A process killed in the middle of a large transaction (its pages already spilling into the
// write-ahead file) leaves a book that opens with every posting recorded before it.
TEST_F(PostingBookTest, KillMidTransactionLeavesTheEarlierPostings)
{
    // The child records and then kills itself, and the parent reopens the same file afterwards;
    // exit codes 2 to 6 tell which step failed if the child exits instead.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BookOpening opening = PostingBook::Open(path_);
        if (!opening)
            ::_exit(2);
        PostingBook& book = *opening.book;
        const auto run = book.BeginRun("c", T(1), false);
        for (int i = 0; i < 20; ++i)
            if (!book.RecordFetched(*run, "/kept" + std::to_string(i), Row("/kept/"), T(2)))
                ::_exit(3);
        if (!book.BeginBatch())
            ::_exit(4);
        for (int i = 0; i < 8000; ++i)
            if (!book.RecordFetched(*run, "/lost" + std::to_string(i), Row("/lost/"), T(3)))
                ::_exit(5);
        ::raise(SIGKILL);
        ::_exit(6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    EXPECT_TRUE(fs::exists(path_.string() + "-wal")) << "the kill came before the book was closed";
    auto book = OpenBook();
    ASSERT_TRUE(book);
    EXPECT_EQ(Export(*book).size(), 20u);
    // The kill leaves run 1 unfinished and counting only the 20 committed postings, so ContinueRun
    // resumes it and recording goes on.
    EXPECT_EQ(*book->Counts(1), (RunCounts{20, 0, 0}));
    const auto run = book->ContinueRun("c", T(4), false);
    ASSERT_TRUE(run);
    EXPECT_EQ(*run, 1);
    EXPECT_TRUE(book->RecordFetched(*run, "/after", Row("/after"), T(5)));
}

// Kills at moments the test does not choose (opening, recording, folding the write-ahead file back
// on close): each time the book opens, every posting it holds was counted as new by its run, and a
// run continued after the kill goes on recording.
TEST_F(PostingBookTest, KillsAtAnyMomentLeaveABookWhoseCountsMatchItsPostings)
{
    // A fixed seed repeats the same kill delays on every test run.
    std::mt19937 random(42);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop never ends: each pass opens the book, continues run "c", records up to 1000
            // postings and closes the handle, so the kill can land while opening, recording or
            // closing.
            for (int i = 0;; ++i) {
                BookOpening opening = PostingBook::Open(path_, {std::chrono::milliseconds(5000)});
                if (!opening)
                    ::_exit(2);
                const auto run = opening.book->ContinueRun("c", T(i), false);
                for (int k = 0; run && k < 1000; ++k) {
                    // The round number and i * 1000 + k make every address unique across rounds
                    // and passes, so each one recorded is a new posting.
                    const std::string address = "/" + std::to_string(round) + "/" + std::to_string(i * 1000 + k);
                    if (!opening.book->RecordFetched(*run, address, Row(address), T(i)))
                        ::_exit(3);
                }
            }
        }
        // The kill comes between 50 and 449 ms after the fork.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
        auto book = OpenBook();
        ASSERT_TRUE(book);
        const auto runs = book->LatestRuns(1000);
        ASSERT_TRUE(runs);
        std::int64_t counted = 0;
        for (const BookRun& run : *runs)
            counted += run.counts.newPostings;
        // The new-posting counts of all runs must add up to the postings exported, so in every
        // round each posting and its count survive together.
        EXPECT_EQ(static_cast<std::int64_t>(Export(*book).size()), counted);
    }
}
#endif

} // namespace
} // namespace tovaro
