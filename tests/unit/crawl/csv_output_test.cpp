/*
 * Tests the CSV output of a crawl: the fixed quoted header, CompleteJobRecord filling area,
 * category, address and company phone, and FormatJobRow quoting and guarding values. It also
 * covers CsvFile opening, appending, continuing, detecting streams and refusing files. Quoted29
 * builds an expected row by hand, so each test names only the columns it sets. File tests run in a
 * temporary folder of their own. The CsvFile calls go in order: Open, OpenStream or
 * OpenToContinue, then Write and Sync, then Close.
 */
#include "crawl/csv_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "common/checksum.h"
#include "crawl/posting_visit.h"
#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;
using test::Sjis;

// Builds an expected row: all kJobColumnCount columns quoted, unlisted ones empty, joined by
// commas and ended with CR LF. For {{4, "x"}}, column 4 holds x and every other column is "".
std::string Quoted29(const std::vector<std::pair<std::size_t, std::string>>& values)
{
    std::array<std::string, kJobColumnCount> cols;
    for (const auto& [i, v] : values)
        cols[i] = v;
    std::string line;
    for (std::size_t i = 0; i < kJobColumnCount; ++i)
        line += (i ? ",\"" : "\"") + cols[i] + "\"";
    return line + "\r\n";
}

TEST(CsvHeaderLine, IsTheTwentyNineQuotedNames)
{
    const std::string expected = S(
        "\"仕事No.\",\"指定エリア\",\"指定職種\",\"応募先\",\"求人内容\",\"雇用条件等\",\"職種\",\"給与\",\"勤務時間\","
        "\"勤務地\",\"勤務条件\",\"求人の特徴\",\"多い年齢層\",\"男女の割合\",\"仕事の仕方\",\"職場の様子\","
        "\"応募パロメーター\",\"専用電話番号\",\"会社名（店舗名）\",\"会社事業内容\",\"会社代表者\",\"会社住所\","
        "\"会社電話番号\",\"会社FAX番号\",\"会社ホームページURL\",\"応募担当者\",\"掲載開始日\",\"掲載終了予定日\","
        "\"掲載ページURL\"\r\n");
    EXPECT_EQ(CsvHeaderLine(), expected);
}

TEST(WriteJobRecord, EmptyRecordGetsPlaceCategoryAndAddress)
{
    JobRecord job;
    // The condition splits at " : " into area and category, and the page address goes into the
    // last column.
    CompleteJobRecord(job, Sjis("東京都 : 飲食 > ホール"), "https://example.test/jobdetail/1/");
    EXPECT_EQ(FormatJobRow(job),
              Quoted29({{1, S("東京都")}, {2, S("飲食 > ホール")}, {28, "https://example.test/jobdetail/1/"}}));
}

TEST(WriteJobRecord, ConditionWithoutColonLeavesPlaceAndCategoryEmpty)
{
    JobRecord job;
    // With no colon, neither area nor category is taken from the condition.
    CompleteJobRecord(job, Sjis("東京都 飲食"), "u");
    EXPECT_EQ(job[Col::Area], SjisText());
    EXPECT_EQ(job[Col::Category], SjisText());
}

// The dedicated phone becomes the company phone only when the company phone is empty and the
// number does not start with 050, 070, 080 or 090. A company phone already set is kept.
TEST(WriteJobRecord, TelephoneRule)
{
    struct Case {
        std::string company, dedicated, expected;
    };
    // clang-format off
    const Case cases[] = {
        {"", "03-1234-5678", "03-1234-5678"},
        {"", "0120-111-222", "0120-111-222"},
        {"", "090-1234-5678", ""},
        {"", "050-1234-5678", ""},
        {"", "070-1234-5678", ""},
        {"", "080-1234-5678", ""},
        {"06-0000-1111", "03-1234-5678", "06-0000-1111"}, // never replaced
        {"", "", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        JobRecord job;
        job[Col::CompanyPhone] = Sjis(c.company);
        job[Col::DedicatedPhone] = Sjis(c.dedicated);
        CompleteJobRecord(job, {}, "u");
        EXPECT_EQ(job[Col::CompanyPhone], Sjis(c.expected)) << c.dedicated;
    }
}

TEST(FormatJobRow, ValuesCannotBreakTheRowOrRunAsFormulas)
{
    struct Case {
        std::string value, written;
    };
    // clang-format off
    const Case cases[] = {
        {"say \"hi\", then go", "say \"\"hi\"\", then go"}, // quote doubled: the row keeps 29 columns
        {"a\nb", "a\r\nb"},                                  // line feed inside a value written as CR LF
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"\"http://x\"\")"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-2+3+cmd", "'-2+3+cmd"},
        {"-", "'-"},
        {"+81 3-1234-5678", "+81 3-1234-5678"},             // telephone-like text stays
        {"-1,200", "-1,200"},                                // a plain number stays
        {"a=b", "a=b"},
        {"\\u0026 \\u003c", "& <"},                          // escapes undone first
        {"\\u003d1+1", "\\u003d1+1"},                        // not an escape that is undone
    };
    // clang-format on
    for (const auto& c : cases) {
        JobRecord job;
        job[Col::JobContent] = Sjis(c.value);
        EXPECT_EQ(FormatJobRow(job), Quoted29({{4, c.written}})) << c.value;
        EXPECT_EQ(job[Col::JobContent], Sjis(c.value)); // the stored field is not changed
    }
}

TEST(WriteJobRecord, AppendsOneLineAndMarksTheRow)
{
    const auto path = std::filesystem::temp_directory_path() / "tovaro_csv_output_test.csv";
    const std::atomic<bool> noStop{false};
    // The stop flag is never set, so nothing cuts the write short.
    RunState state(noStop);
    const Status opened = state.outputFile.Open(path);
    ASSERT_TRUE(opened) << opened.Error();
    ASSERT_TRUE(state.outputFile.Write(CsvHeaderLine()));
    state.conditionText = Sjis("北海道 : 営業");
    state.job[Col::JobNo] = Sjis("1");
    // Completes state.job from the condition and the address, appends its row to the open file and
    // counts it in rowsWritten.
    WriteJobRecord(state, "https://example.test/a/");
    EXPECT_EQ(state.result.rowsWritten, 1);
    ASSERT_TRUE(state.outputFile.Close());
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, CsvHeaderLine() +
                           Quoted29({{0, "1"}, {1, S("北海道")}, {2, S("営業")}, {28, "https://example.test/a/"}}));
    in.close(); // Windows cannot remove a file that is still open
    std::filesystem::remove(path);
}

TEST(CsvFile, ReportsAFileThatCannotBeOpened)
{
    CsvFile file;
    // The folder does not exist, so Open fails with a message and later writes fail too.
    const Status opened = file.Open("/nonexistent-dir/x.csv");
    EXPECT_FALSE(opened);
    EXPECT_FALSE(opened.Error().empty());
    EXPECT_FALSE(file.Write("x"));
}

// A folder of its own per test, removed afterwards.
class CsvFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name joins the process id and the test name, so concurrent runs and tests do not
        // share a folder. The db subfolder holds the program's own files for the refusal test.
        dir_ = std::filesystem::temp_directory_path() /
               ("csv_file_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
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

// While one CsvFile holds the file, both CheckOutputFile and a second Open report kOutputInUse and
// leave its content alone. After Close the second Open succeeds and truncates.
TEST_F(CsvFileTest, ASecondRunCannotTakeAFileInUseAndChangesNothing)
{
    const auto path = dir_ / "out.csv";
    CsvFile first;
    ASSERT_TRUE(first.Open(path));
    ASSERT_TRUE(first.Write("header\r\nrow\r\n"));
    EXPECT_EQ(CheckOutputFile(path, dir_).Error(), kOutputInUse);
    CsvFile second;
    const Status opened = second.Open(path);
    EXPECT_EQ(opened.Error(), kOutputInUse);
    EXPECT_EQ(Read(path), "header\r\nrow\r\n") << "not emptied";
    ASSERT_TRUE(first.Close());
    EXPECT_TRUE(CheckOutputFile(path, dir_)) << "free again once closed";
    EXPECT_TRUE(second.Open(path));
    EXPECT_EQ(Read(path), "") << "a run that takes the file empties it";
}

TEST_F(CsvFileTest, TheProgramsOwnFilesAreRefusedHoweverSpelt)
{
    // Each spelling is refused, including one through ".." and tvo.ini, which is never created,
    // while the database keeps its content.
    std::ofstream(dir_ / "db" / "tvo_data.db") << "db";
    for (const auto& p :
         {dir_ / "db" / "tvo_data.db", dir_ / "db" / ".." / "db" / "tvo_data.db", dir_ / "db" / "tvo.ini"}) {
        const Status usable = CheckOutputFile(p, dir_);
        EXPECT_FALSE(usable) << p;
    }
    EXPECT_TRUE(CheckOutputFile(dir_ / "db" / "other.csv", dir_));
    EXPECT_EQ(Read(dir_ / "db" / "tvo_data.db"), "db");
}

// Standard output, the process's own descriptors by name and whatever is not a regular file are
// streams; a file, a link to one, a folder and a name not there yet are not, even under /dev.
TEST_F(CsvFileTest, StreamsAreToldFromFiles)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs and no descriptors by name";
#else
    // A regular file, a symlink to it and a FIFO, for the cases below.
    std::ofstream(dir_ / "file.csv") << "x";
    std::filesystem::create_symlink(dir_ / "file.csv", dir_ / "link.csv");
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
    EXPECT_EQ(fifo.OpenStream(dir_ / "fifo").Error(), "No such device or address");
#endif
}

TEST_F(CsvFileTest, ContinuingCutsBackToTheLengthGivenAndAppends)
{
    const auto path = dir_ / "out.csv";
    std::ofstream(path, std::ios::binary) << "head\r\nrow1\r\nrow2-torn";
    CsvFile file;
    // Length 12 covers "head\r\nrow1\r\n" (6 + 6 bytes). The torn third row is cut away and the
    // CRC must match those 12 bytes.
    ASSERT_TRUE(file.OpenToContinue(path, 12, Crc32("head\r\nrow1\r\n")));
    EXPECT_EQ(file.Length(), 12);
    ASSERT_TRUE(file.Write("row2\r\n"));
    EXPECT_EQ(file.Crc(), Crc32("head\r\nrow1\r\nrow2\r\n")) << "the CRC goes on over what is appended";
    ASSERT_TRUE(file.Sync());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Read(path), "head\r\nrow1\r\nrow2\r\n");

    CsvFile shorter;
    // A given length past the end of the file fails and leaves the file untouched.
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
    // Close returns the error of the earlier failed write instead of succeeding.
    EXPECT_EQ(full.Close().Error(), written.Error()) << "the close tells the write's failure";
}

} // namespace
} // namespace tovaro
