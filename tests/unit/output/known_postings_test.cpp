/*
 * Tests KnownPostingsReader and ReadKnownPostings, which read back a CSV this program wrote and
 * add each row's 29th value, the page address, to a KnownPostings set; it also tests the set on
 * its own. Rows are built by FormatJobRow from awkward content, so quotes, doubled quotes and line
 * breaks inside values are exercised. Each file is read with block sizes from one byte up, so
 * every token lands across a block edge. A bad file yields a failed Status naming the path and the
 * reason, and the rows before the fault are kept. A last row cut before its 29th value closes is
 * dropped and reported as torn.
 */
#include "output/known_postings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "extract/job_record.h"
#include "output/row_format.h"
#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;
using test::Sjis;

// Every block size up to a few bytes puts each quote pair, doubled quote and CR LF across a block edge.
const std::size_t kBlockSizes[] = {1, 2, 3, 5, 8, 13, 64, KnownPostingsReader::kDefaultBlockBytes};

// A file written for one test and removed after it; named by the process too, as other build trees may
// run the same test at the same time.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        // The counter is shared by every TempFile in the process, so two files in one test get
        // different names.
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() / ("tovaro_known_" + std::to_string(::getpid()) + "_" +
                                                          info->name() + "_" + std::to_string(++counter) + ".csv");
        // Binary mode writes CR LF and every other byte exactly as given.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    // The file lives only as long as the object, and copying is deleted so two objects cannot
    // remove the same path.
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A row as a run writes it: awkward values in the other columns, the address last.
std::string Row(std::string_view address, std::string_view content = "", std::string_view company = "")
{
    JobRecord job;
    job[Col::JobNo] = Sjis("1234-5678");
    job[Col::Area] = Sjis("東京都");
    job[Col::Category] = Sjis("飲食・フード > ホールスタッフ");
    job[Col::JobContent] = SjisText(content);
    job[Col::CompanyName] = SjisText(company);
    job[Col::CompanyPhone] = Sjis("03-1234-5678");
    job[Col::PageUrl] = SjisText(address);
    // FormatJobRow quotes all 29 values and ends the row with CR LF; the tests' cuts of the last
    // 1, 2 or 5 bytes rely on that ending.
    return FormatJobRow(job);
}

// What one read reports: its Status, how many rows it counted, and whether it dropped a torn last
// row.
struct Found {
    Status status;
    std::size_t rows = 0;
    bool torn = false;
};

Found ReadWithBlock(const TempFile& file, std::size_t blockBytes, KnownPostings& into)
{
    // Rows and IgnoredTornRow describe the reader's last Read, so they are taken only after Read
    // returns.
    KnownPostingsReader reader(blockBytes);
    Status status = reader.Read(file.Path(), into);
    return {std::move(status), reader.Rows(), reader.IgnoredTornRow()};
}

TEST(ReadKnownPostings, FindsTheAddressOfEveryRow)
{
    struct Case {
        const char* what;
        std::string rows;
        std::vector<std::string> addresses; // in row order, duplicates included
    };
    const std::string a = "https://tovaro.jp/jobdetail/12345/";
    const std::string b = "https://tovaro.jp/hw-jobdetail/67890/";
    // clang-format off
    const Case cases[] = {
        {"no rows", "", {}},
        {"plain rows", Row(a) + Row(b), {a, b}},
        {"quotes and separators inside values", Row(a, "say \"hi\"", "a\",\"b") + Row(b, "\"", "x\"\r\n\""), {a, b}},
        {"line breaks inside values", Row(a, "line 1\nline 2\n\nline 4\n", "\r\n") + Row(b, "\n"), {a, b}},
        {"formula-like values", Row(a, "=HYPERLINK(\"http://x\")", "@SUM(A1)") + Row(b, "-cmd", "+1"), {a, b}},
        {"Japanese text",
         Row(a, S("未経験OK！「週2日」から"), S("株式会社テスト（本店）")) + Row(b, S("表示")),
         {a, b}},
        {"quotes in the address",
         Row("https://tovaro.jp/jobdetail/1/?q=\"x\"\"") + Row("\"" + a + "\""),
         {"https://tovaro.jp/jobdetail/1/?q=\"x\"\"", "\"" + a + "\""}},
        {"Japanese address", Row(S("https://tovaro.jp/検索/1/")), {S("https://tovaro.jp/検索/1/")}},
        {"an empty address", Row(""), {""}},
        {"the same address twice", Row(a) + Row(b) + Row(a, "again"), {a, b, a}},
        {"no CR LF after the last row", Row(a) + Row(b).substr(0, Row(b).size() - 2), {a, b}},
        {"only the LF missing after the last row", Row(a) + Row(b).substr(0, Row(b).size() - 1), {a, b}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Each file starts with the header line, which the reader requires before any row.
        const TempFile file(CsvHeaderLine() + c.rows);
        for (const std::size_t block : kBlockSizes) {
            SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
            KnownPostings known;
            const Found found = ReadWithBlock(file, block, known);
            ASSERT_TRUE(found.status) << found.status.Error();
            // rows counts rows including duplicates, while Size counts distinct addresses: for {a,
            // b, a} that is 3 rows but 2 addresses.
            EXPECT_EQ(found.rows, c.addresses.size());
            // torn stays false even where the final CR LF, or only its LF, is missing, because the
            // last row is whole once its 29th value is closed.
            EXPECT_FALSE(found.torn);
            for (const auto& address : c.addresses)
                EXPECT_TRUE(known.Contains(address)) << address;
            EXPECT_EQ(known.Size(), std::set<std::string>(c.addresses.begin(), c.addresses.end()).size());
        }
    }
}

TEST(ReadKnownPostings, DoesNotTakeAnotherValueOrAPartOfOne)
{
    // The address itself holds a quote, which FormatJobRow doubles when writing; the reader must
    // undo the doubling so the stored text matches the original.
    const TempFile file(CsvHeaderLine() + Row("https://tovaro.jp/jobdetail/1/?q=\"x\"", "content", "company"));
    KnownPostings known;
    ASSERT_TRUE(ReadKnownPostings(file.Path(), known));
    EXPECT_EQ(known.Size(), 1u);
    EXPECT_TRUE(known.Contains("https://tovaro.jp/jobdetail/1/?q=\"x\""));
    // The doubled-quote spelling, the address cut at the quote, and the other columns' values must
    // all be absent.
    for (const char* other : {"https://tovaro.jp/jobdetail/1/?q=\"\"x\"\"",
                              "https://tovaro.jp/jobdetail/1/?q=", "company", "content", "03-1234-5678"})
        EXPECT_FALSE(known.Contains(other)) << other;
}

TEST(ReadKnownPostings, RefusesWhatIsNotACsvOfThisProgram)
{
    const std::string good = Row("https://tovaro.jp/jobdetail/1/");
    const std::string header = CsvHeaderLine();
    std::string otherHeader = header;
    // Changing one byte inside the first quoted name makes the header differ while keeping its
    // length.
    otherHeader[1] = 'X';
    const std::string lastValue = ",\"https://tovaro.jp/jobdetail/2/\"\r\n";
    // Row("") ends in ,"" and CR LF, 5 bytes; dropping them and putting CR LF back leaves 28
    // values.
    const std::string row28 = Row("").substr(0, Row("").size() - 5) + "\r\n"; // drops ,"" of the 29th
    std::string binary;
    for (int i = 0; i < 512; ++i)
        binary += static_cast<char>(i * 37);
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    // clang-format off
    const Case cases[] = {
        {"empty file", "", "the file is empty"},
        {"another header", otherHeader + good, "first line is not the header"},
        {"a header cut short", header.substr(0, 40), "first line is not the header"},
        {"a header without its CR LF", header.substr(0, header.size() - 2), "first line is not the header"},
        {"a UTF-8 file", test::U(header) + test::U(good), "first line is not the header"},
        {"a binary file", binary, "first line is not the header"},
        {"28 values", header + good + row28,
         "row 2, byte " + std::to_string(header.size() + good.size() + row28.size() - 1) +
             ": the row has 28 values, not 29"},
        {"30 values", header + good + good.substr(0, good.size() - 2) + lastValue, "the row has more than 29 values"},
        {"a value without quotes", header + good + "1234," + good, "value 1 does not begin with a double quote"},
        {"an unquoted value after a comma", header + good + "\"1\",2," + good,
         "value 2 does not begin with a double quote (found '2')"},
        {"a quote not doubled", header + good + "\"say \"hi\"\"" + good.substr(11),
         "a closing double quote is followed by 'h'"},
        {"a value not closed", header + good + "\"1\",\"2\r\n" + good, "a closing double quote is followed by '1'"},
        {"a blank line", header + good + "\r\n" + good, "does not begin with a double quote (found 0x0D)"},
        {"LF alone ends a row", header + good + good.substr(0, good.size() - 2) + "\n" + good, "followed by 0x0A"},
        {"a page address of 64 KiB and more", header + good + Row(std::string(64 * 1024 + 1, 'x')),
         "row 2, byte " + std::to_string(header.size() + good.size() + good.size() - 33 + 64 * 1024) +
             ": the page address (value 29) is longer than 65536 bytes"},
        {"CR alone ends a row", header + good + good.substr(0, good.size() - 1) + good,
         "a CR after the last value is not followed by LF (found '\"')"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const TempFile file(c.bytes);
        // Blocks of 1 and 3 bytes put the fault and the quotes around it across block edges, and
        // the result must not depend on where they fall.
        for (const std::size_t block : {std::size_t{1}, std::size_t{3}, KnownPostingsReader::kDefaultBlockBytes}) {
            SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
            KnownPostings known;
            const Found found = ReadWithBlock(file, block, known);
            ASSERT_FALSE(found.status);
            // Every refusal names the file, so a message from a run over many files points to the
            // one at fault.
            EXPECT_NE(found.status.Error().find(file.Path().string()), std::string::npos) << found.status.Error();
            EXPECT_NE(found.status.Error().find(c.reason), std::string::npos) << found.status.Error();
            // Every case from 28 values onward starts with the header and the good row, so that
            // row is kept; the header faults keep nothing.
            const std::size_t kept = c.bytes.starts_with(header + good) ? 1 : 0; // the rows before the fault
            EXPECT_EQ(found.rows, kept);
            EXPECT_EQ(known.Size(), kept);
            EXPECT_EQ(known.Contains("https://tovaro.jp/jobdetail/1/"), kept == 1);
        }
    }
}

TEST(ReadKnownPostings, RefusesAFileThatCannotBeRead)
{
    KnownPostings known;
    const auto missing = std::filesystem::temp_directory_path() / "tovaro_known_no_such_file.csv";
    const Status absent = ReadKnownPostings(missing, known);
    ASSERT_FALSE(absent);
    // The error joins the path to the system's message for the failed open.
    EXPECT_EQ(absent.Error(), "cannot open " + missing.string() + ": No such file or directory");
    const Status directory = ReadKnownPostings(std::filesystem::temp_directory_path(), known);
    ASSERT_FALSE(directory);
    // Linux opens a folder and fails to read it; Windows refuses to open it.
    EXPECT_TRUE(directory.Error().starts_with("cannot read ") || directory.Error().starts_with("cannot open "))
        << directory.Error();
}

// A run that ends while writing a row leaves the file ending anywhere inside it: at every such point
// the rows before are kept, and the cut row counts only once its 29th value is closed.
TEST(ReadKnownPostings, IgnoresATornLastRow)
{
    const std::string first = Row("https://tovaro.jp/jobdetail/1/", "a \"quoted\"\nline", S("会社"));
    const std::string last = Row("https://tovaro.jp/jobdetail/2/", "x\"\"\ny", "=\"\",\"\"");
    // last ends with a quote and then CR LF, so size() - 2 bytes reach exactly through the quote
    // that closes the 29th value.
    const std::size_t whole = last.size() - 2; // up to the quote that closes the 29th value
    // Cuts run from 1 byte to all but the final LF, so they pass through every quote, doubled
    // quote and line break inside the values.
    for (std::size_t cut = 1; cut < last.size(); ++cut) {
        const TempFile file(CsvHeaderLine() + first + last.substr(0, cut));
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, KnownPostingsReader::kDefaultBlockBytes}) {
            SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes, block " + std::to_string(block));
            KnownPostings known;
            const Found found = ReadWithBlock(file, block, known);
            ASSERT_TRUE(found.status) << found.status.Error();
            EXPECT_TRUE(known.Contains("https://tovaro.jp/jobdetail/1/"));
            // A cut of exactly whole keeps the closing quote but no CR, and the row counts; one
            // byte shorter loses the quote, and the row is torn.
            EXPECT_EQ(found.rows, cut >= whole ? 2u : 1u);
            EXPECT_EQ(found.torn, cut < whole);
            EXPECT_EQ(known.Size(), found.rows);
            EXPECT_EQ(known.Contains("https://tovaro.jp/jobdetail/2/"), cut >= whole);
        }
    }
}

TEST(ReadKnownPostings, AddsToWhatTheSetHolds)
{
    const TempFile first(CsvHeaderLine() + Row("https://tovaro.jp/jobdetail/1/") +
                         Row("https://tovaro.jp/jobdetail/2/"));
    const TempFile second(CsvHeaderLine() + Row("https://tovaro.jp/jobdetail/2/") +
                          Row("https://tovaro.jp/jobdetail/3/"));
    KnownPostings known;
    // Address 0 goes in before any read, to show that reading adds to the set rather than clearing
    // it.
    known.Add("https://tovaro.jp/jobdetail/0/");
    ASSERT_TRUE(ReadKnownPostings(first.Path(), known));
    ASSERT_TRUE(ReadKnownPostings(second.Path(), known));
    // Addresses 0, 1, 2 and 3: address 2 appears in both files and counts once.
    EXPECT_EQ(known.Size(), 4u);
    for (const char* address : {"https://tovaro.jp/jobdetail/0/", "https://tovaro.jp/jobdetail/3/"})
        EXPECT_TRUE(known.Contains(address));
}

TEST(KnownPostings, AddAndContains)
{
    KnownPostings known;
    EXPECT_FALSE(known.Contains(""));
    EXPECT_FALSE(known.Contains("https://tovaro.jp/jobdetail/1/"));
    // Add returns true only when the address was not there yet.
    EXPECT_TRUE(known.Add("https://tovaro.jp/jobdetail/1/"));
    EXPECT_FALSE(known.Add("https://tovaro.jp/jobdetail/1/"));
    EXPECT_EQ(known.Size(), 1u);
    // Texts that differ in one byte, by a trailing zero byte, by a prefix or only in length are different.
    const std::string near[] = {"https://tovaro.jp/jobdetail/1",
                                "https://tovaro.jp/jobdetail/1//",
                                "https://tovaro.jp/jobdetail/2/",
                                "https://tovaro.jp/jobdetail/1/" + std::string(1, '\0'),
                                "",
                                std::string(1, '\0'),
                                std::string(8, '\0'),
                                std::string(9, '\0')};
    // The zero-byte texts show that a zero byte neither ends a key nor makes keys of different
    // lengths equal.
    for (const auto& other : near)
        EXPECT_FALSE(known.Contains(other)) << other.size();
    for (const auto& other : near)
        EXPECT_TRUE(known.Add(other)) << other.size();
    EXPECT_EQ(known.Size(), 1 + std::size(near));
}

TEST(KnownPostings, ManyAddresses)
{
    // One set is given the count through Reserve and the other grows as it goes; both must hold
    // and find the same 300000 addresses.
    constexpr int kCount = 300000;
    KnownPostings grown;
    KnownPostings reserved;
    reserved.Reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const std::string address = "https://tovaro.jp/jobdetail/" + std::to_string(i) + "/";
        ASSERT_TRUE(grown.Add(address)) << address;
        ASSERT_TRUE(reserved.Add(address)) << address;
    }
    EXPECT_EQ(grown.Size(), std::size_t{kCount});
    EXPECT_EQ(reserved.Size(), std::size_t{kCount});
    for (int i = 0; i < kCount; ++i) {
        const std::string address = "https://tovaro.jp/jobdetail/" + std::to_string(i) + "/";
        ASSERT_TRUE(grown.Contains(address)) << address;
        ASSERT_TRUE(reserved.Contains(address)) << address;
        ASSERT_FALSE(grown.Add(address)) << address;
        const std::string other = "https://tovaro.jp/hw-jobdetail/" + std::to_string(i) + "/";
        ASSERT_FALSE(grown.Contains(other)) << other;
        // Another path with the same number, and the address with a suffix, must both miss.
        ASSERT_FALSE(grown.Contains(address + "x")) << address;
    }
    EXPECT_EQ(grown.Size(), std::size_t{kCount});
}

} // namespace
} // namespace tovaro
