/*
 * Tests how CsvFile opens, writes, continues and closes an output file, and how CheckOutputFile
 * and IsStreamOutput judge a path before it is used. While one CsvFile holds a file open, another
 * cannot take it until Close, and a later Open then empties it. OpenToContinue cuts a file back to
 * a given length and carries a CRC on over later writes. A failure comes back as a Status that
 * tests false and carries an error text, and Close repeats the text of a failed write.
 */
#include "output/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "common/checksum.h"
#include "sjis_literal.h"

namespace tovaro {
namespace {

TEST(CsvFile, ReportsAFileThatCannotBeOpened)
{
    CsvFile file;
    const Status opened = file.Open("/nonexistent-dir/x.csv");
    EXPECT_FALSE(opened);
    EXPECT_FALSE(opened.Error().empty());
    // A Write after a failed Open still reports failure rather than writing anywhere.
    EXPECT_FALSE(file.Write("x"));
}

// A folder of its own per test, removed afterwards.
class CsvFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid and the test name keep the folders of parallel processes and of different tests
        // apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("csv_file_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The db subfolder is where the program-file test places tvo_data.db.
        std::filesystem::create_directories(dir_ / "db");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Read(const std::filesystem::path& p) const
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};

TEST_F(CsvFileTest, ASecondRunCannotTakeAFileInUseAndChangesNothing)
{
    const auto path = dir_ / "out.csv";
    CsvFile first;
    ASSERT_TRUE(first.Open(path));
    ASSERT_TRUE(first.Write("header\r\nrow\r\n"));
    // CheckOutputFile detects the lock held by first without taking the file itself.
    EXPECT_EQ(CheckOutputFile(path, dir_).Error(), kOutputInUse);
    CsvFile second;
    const Status opened = second.Open(path);
    EXPECT_EQ(opened.Error(), kOutputInUse);
    // The refused Open leaves the first run's bytes in place.
    EXPECT_EQ(Read(path), "header\r\nrow\r\n") << "not emptied";
    ASSERT_TRUE(first.Close());
    EXPECT_TRUE(CheckOutputFile(path, dir_)) << "free again once closed";
    EXPECT_TRUE(second.Open(path));
    EXPECT_EQ(Read(path), "") << "a run that takes the file empties it";
}

TEST_F(CsvFileTest, TheProgramsOwnFilesAreRefusedHoweverSpelt)
{
    std::ofstream(dir_ / "db" / "tvo_data.db") << "db";
    // The second spelling passes through .. yet names the same database, so the refusal is by the
    // place named, not by the text; tvo.ini is refused although it was never created.
    for (const auto& p :
         {dir_ / "db" / "tvo_data.db", dir_ / "db" / ".." / "db" / "tvo_data.db", dir_ / "db" / "tvo.ini"}) {
        const Status usable = CheckOutputFile(p, dir_);
        EXPECT_FALSE(usable) << p;
    }
    EXPECT_TRUE(CheckOutputFile(dir_ / "db" / "other.csv", dir_));
    // Checking leaves the database's contents as they were.
    EXPECT_EQ(Read(dir_ / "db" / "tvo_data.db"), "db");
}

// Standard output, the process's own descriptors by name and whatever is not a regular file are
// streams; a file, a link to one, a folder and a name not there yet are not, even under /dev.
TEST_F(CsvFileTest, StreamsAreToldFromFiles)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs and no descriptors by name";
#else
    std::ofstream(dir_ / "file.csv") << "x";
    std::filesystem::create_symlink(dir_ / "file.csv", dir_ / "link.csv");
    // A named pipe in the test folder gives a stream that does not live under /dev.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const struct {
        std::filesystem::path path;
        bool stream;
    } cases[] = {
        {"-", true},
        {"/dev/stdout", true},
        {"/dev/fd/1", true},
        {"/proc/self/fd/1", true},
        {"/dev/null", true},
        {dir_ / "fifo", true},
        {dir_ / "file.csv", false},
        {dir_ / "link.csv", false},
        {dir_, false},
        {dir_ / "new.csv", false},
        {"/dev/shm/tovaro-not-there.csv", false},
        {"./-", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsStreamOutput(c.path), c.stream) << c.path;

    // A FIFO without a reader is refused at once rather than waited for.
    CsvFile fifo;
    // With no reader at the other end, opening the FIFO fails at once with the text for ENXIO
    // instead of blocking.
    EXPECT_EQ(fifo.OpenStream(dir_ / "fifo").Error(), "No such device or address");
#endif
}

TEST_F(CsvFileTest, ContinuingCutsBackToTheLengthGivenAndAppends)
{
    const auto path = dir_ / "out.csv";
    std::ofstream(path, std::ios::binary) << "head\r\nrow1\r\nrow2-torn";
    CsvFile file;
    // 12 is the length of head\r\nrow1\r\n (6 + 6), and the CRC passed is that prefix's, so the
    // torn row2-torn tail is cut away.
    ASSERT_TRUE(file.OpenToContinue(path, 12, Crc32("head\r\nrow1\r\n")));
    EXPECT_EQ(file.Length(), 12);
    ASSERT_TRUE(file.Write("row2\r\n"));
    EXPECT_EQ(file.Crc(), Crc32("head\r\nrow1\r\nrow2\r\n")) << "the CRC goes on over what is appended";
    ASSERT_TRUE(file.Sync());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Read(path), "head\r\nrow1\r\nrow2\r\n");

    CsvFile shorter;
    // 1000 exceeds the 18 bytes now on disk (12 + 6), so the open fails, and the next check shows
    // nothing was cut.
    EXPECT_FALSE(shorter.OpenToContinue(path, 1000, 0)) << "a file shorter than its journal says was changed";
    EXPECT_EQ(Read(path), "head\r\nrow1\r\nrow2\r\n");
}

TEST_F(CsvFileTest, AFailedWriteIsReportedAndTakesNothingHalfway)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no /dev/full, a device on which every write fails";
#endif
    CsvFile full;
    // /dev/full opens normally, but every write to it fails.
    ASSERT_TRUE(full.Open("/dev/full"));
    const Status written = full.Write("row\r\n");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.Error().empty());
    EXPECT_EQ(full.Close().Error(), written.Error()) << "the close tells the write's failure";
}

} // namespace
} // namespace tovaro
