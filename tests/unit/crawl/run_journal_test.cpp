#include "crawl/run_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/line_reader.h"

namespace tovaro {
namespace {

namespace fs = std::filesystem;

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("run_journal_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = JournalPath(dir_ / "out.csv");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A journal with the conditions "c1" and the given points.
    void Write(const std::vector<ResumePoint>& points)
    {
        RunJournal journal;
        ASSERT_TRUE(journal.Create(path_, "c1"));
        for (const auto& p : points)
            ASSERT_TRUE(journal.Record(p));
    }
    void Append(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::app) << bytes; }

    fs::path dir_, path_;
};

TEST_F(JournalTest, NameIsTheCsvNameWithResumeAdded)
{
    EXPECT_EQ(JournalPath("/a/b/x.csv"), fs::path("/a/b/x.csv.resume"));
}

TEST_F(JournalTest, LastWholeRecordWins)
{
    Write({{0, 0, 100, 0}, {0, 1, 180, 1}, {3, 2, 400, 7}});
    const auto read = ReadJournal(path_);
    ASSERT_TRUE(read) << read.Error();
    EXPECT_EQ(read->conditions, "c1");
    ASSERT_TRUE(read->last);
    EXPECT_EQ(*read->last, (ResumePoint{3, 2, 400, 7}));
    EXPECT_EQ(read->wholeBytes, static_cast<long long>(fs::file_size(path_)));
}

TEST_F(JournalTest, TornOrDamagedTailIsIgnored)
{
    const ResumePoint good{1, 4, 900, 5};
    struct Case {
        const char* name;
        std::string tail;
    };
    // clang-format off
    const Case cases[] = {
        {"cut short", "P 1 5 1000 6 1a2b"},
        {"cut before its line end", "P 1 5 1000 6 00000000"},
        {"wrong crc", "P 1 5 1000 6 00000000\n"},
        {"garbage", "\x01\x02\x03\n"},
        {"crc of another line", "P 9 9 9 9 8a1c3f9e\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write({{0, 0, 100, 0}, good});
        const auto whole = static_cast<long long>(fs::file_size(path_));
        Append(c.tail);
        const auto read = ReadJournal(path_);
        ASSERT_TRUE(read) << read.Error();
        ASSERT_TRUE(read->last);
        EXPECT_EQ(*read->last, good);
        EXPECT_EQ(read->wholeBytes, whole);

        // Going on cuts the damaged tail off before appending.
        RunJournal journal;
        ASSERT_TRUE(journal.Continue(path_, read->wholeBytes));
        ASSERT_TRUE(journal.Record({2, 0, 950, 5}));
        const auto again = ReadJournal(path_);
        ASSERT_TRUE(again && again->last);
        EXPECT_EQ(*again->last, (ResumePoint{2, 0, 950, 5}));
    }
}

TEST_F(JournalTest, RefusedWhenMissingForeignOrWithoutConditions)
{
    EXPECT_FALSE(ReadJournal(path_)); // none
    std::ofstream(path_, std::ios::binary) << "not a journal\n";
    EXPECT_FALSE(ReadJournal(path_));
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
    s.places = {{0, "a"}, {3, "b"}};
    s.categories = {{2, "x", 0, "", "food"}};
    const RunOptions plain;
    const std::string base = RunConditions(s, "http://h", plain);
    EXPECT_EQ(RunConditions(s, "http://h/", plain), base) << "a final / is dropped by the run too";

    std::vector<std::string> others;
    auto changed = [&](auto change) {
        SearchSnapshot t = s;
        RunOptions o = plain;
        std::string url = "http://h";
        change(t, o, url);
        others.push_back(RunConditions(t, url, o));
    };
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.places.pop_back(); });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.places[1].text = "c"; });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.prefecture = 13; });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.categories[0].code = "shop"; });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.employmentTypes[2] = true; });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.freeWord = ";sort=1"; });
    changed([](SearchSnapshot& t, RunOptions&, std::string&) { t.sortOrder = 1; });
    changed([](SearchSnapshot&, RunOptions& o, std::string&) { o.unique = true; });
    changed([](SearchSnapshot&, RunOptions& o, std::string&) { o.skipKnown = {"old.csv"}; });
    changed([](SearchSnapshot&, RunOptions&, std::string& url) { url = "http://other"; });
    for (std::size_t i = 0; i < others.size(); ++i)
        EXPECT_NE(others[i], base) << "change " << i;
}

} // namespace
} // namespace tovaro
