/*
 * Checks workbook output against the CSV the run writes from the same postings. Each posting is
 * formatted both as a CSV row and as a UTF-8 staging line. WriteWorkbook turns the staging file
 * into an .xlsx, and an external python3 checker using openpyxl reads it back and compares it with
 * the CSV. Other tests cover reading a workbook's addresses as known postings, refusing files that
 * are not this program's workbooks, and the staging-file path rules. They also cover how marks
 * from a marked page reading restore characters Shift-JIS cannot hold. Tests needing the checker
 * skip when openpyxl cannot be imported.
 */
#include "crawl/workbook_output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crawl/csv_output.h"
#include "extract/page_tokens.h"
#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::S;
namespace fs = std::filesystem;

// A folder for one test, removed after it; named by the process, as other build trees may run the
// same test at the same time.
class TempFolder {
public:
    TempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name joins the process id so tests in one process never share a folder; a
        // folder left from an earlier run is removed first.
        path_ = fs::temp_directory_path() / ("tovaro_workbook_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // Copying is deleted so that exactly one object removes the folder.
    ~TempFolder() { fs::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    // Binary mode keeps CRLF line ends and multi-byte text exactly as given.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The checker reads the workbook with openpyxl, as a user's spreadsheet would; its output line, or
// the fault it found.
std::string CheckWithReader(const fs::path& workbook, const fs::path& csv)
{
    // stderr is merged into the pipe, so a Python error becomes the text the test compares and
    // prints.
    const std::string command = "/usr/bin/python3 " TOVARO_WORKBOOK_CHECKER " '" + workbook.string() + "' '" +
                                csv.string() + "' 2>&1";
    std::string output;
    // If the pipe cannot be opened the result is empty, which fails any comparison against an
    // expected line.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

bool ReaderAvailable()
{
    // Exit status 0 means python3 runs and openpyxl imports.
    return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

JobRecord Posting(const std::string& utf8JobNo, const std::string& utf8Company, const std::string& address)
{
    JobRecord job;
    job[Col::JobNo] = S(utf8JobNo);
    job[Col::Area] = S("東京都");
    // The line break and double quotes exercise CSV quoting, and the values starting with 0 or =
    // are ones a spreadsheet could take as numbers or a formula.
    job[Col::JobContent] = S("ホール\nキッチン \"急募\"");
    job[Col::DedicatedPhone] = S("0120-123-456");
    job[Col::CompanyName] = S(utf8Company);
    job[Col::CompanyAddress] = S("〒100-0001 東京都千代田区");
    job[Col::CompanyPhone] = S("0312345678");
    job[Col::CompanyUrl] = S("=HYPERLINK(\"x\")");
    job[Col::PageUrl] = address;
    return job;
}

// Writes the same postings as a CSV (Shift-JIS, "?" for what it cannot hold) and as a staging file
// (UTF-8, `kept` in place of each record's values where given).
void WriteBoth(const std::vector<JobRecord>& jobs, const std::vector<RowValues>& kept, const fs::path& csv,
               const fs::path& staging)
{
    std::string csvBytes = CsvHeaderLine();
    std::string stagingBytes = StagingHeaderLine();
    // filled is only there for FormatValuesLine's parameter; its contents are never checked here.
    std::bitset<kJobColumnCount> filled;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        csvBytes += FormatJobRow(jobs[i]);
        // kept must hold at least one entry per job, since each staging line is built from
        // kept[i], not from the job itself.
        stagingBytes += FormatValuesLine(kept[i], filled);
    }
    WriteBytes(csv, csvBytes);
    WriteBytes(staging, stagingBytes);
}

TEST(Workbook, RowsEqualTheCsvsInARealReaderWithTheCharactersKept)
{
    if (!ReaderAvailable())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TempFolder dir;
    std::vector<JobRecord> jobs;
    std::vector<RowValues> kept;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(Posting("7635660123456", "株式会社 丸" + std::to_string(i),
                               "http://127.0.0.1:1/a" + std::to_string(i) + "/?x=1&y=2"));
        kept.push_back(KeptRowValues(jobs.back()));
    }
    // A character without a Shift-JIS form: "?" in the CSV, itself in the workbook.
    jobs[1][Col::CompanyName] = S("Café丂");
    // The CSV gets ? for each character without a Shift-JIS form, while the staging line keeps the
    // characters themselves.
    kept[1][static_cast<std::size_t>(Col::CompanyName)] = "Café丂";
    WriteBoth(jobs, kept, dir / "run.csv", dir / "run.xlsx.rows");

    ASSERT_TRUE(WriteWorkbook(dir / "run.xlsx.rows", dir / "run.xlsx").Ok());
    // The checker prints one summary line; any mismatch or Python error gives other text and fails
    // the equality.
    EXPECT_EQ(CheckWithReader(dir / "run.xlsx", dir / "run.csv"), "rows=3 kept=2 links=3\n");
    // A successful write must leave no run.xlsx.part behind.
    EXPECT_FALSE(fs::exists(dir / "run.xlsx.part"));

    KnownPostings known;
    // The workbook's page addresses become known postings, query string and all, and
    // ReadKnownPostings accepts the .xlsx path too.
    ASSERT_TRUE(ReadWorkbookPostings(dir / "run.xlsx", known).Ok());
    EXPECT_EQ(known.Size(), 3u);
    EXPECT_TRUE(known.Contains("http://127.0.0.1:1/a2/?x=1&y=2"));
    EXPECT_TRUE(ReadKnownPostings(dir / "run.xlsx", known).Ok()) << "--skip-known takes a workbook too";
}

TEST(Workbook, TornLastStagingRowIsLeftOutAndAFailureKeepsTheEarlierWorkbook)
{
    if (!ReaderAvailable())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TempFolder dir;
    const std::vector<JobRecord> jobs{Posting("1", "A", "http://h/1"), Posting("2", "B", "http://h/2")};
    WriteBoth(jobs, {KeptRowValues(jobs[0]), KeptRowValues(jobs[1])}, dir / "run.csv", dir / "run.xlsx.rows");
    WriteBytes(dir / "one.csv", CsvHeaderLine() + FormatJobRow(jobs[0]));
    // The second row cut short, as a crash leaves it.
    const std::string staging = ReadBytes(dir / "run.xlsx.rows");
    // Dropping the last 20 bytes tears the second staging line, so the workbook should match
    // one.csv, which holds only the first posting.
    WriteBytes(dir / "run.xlsx.rows", staging.substr(0, staging.size() - 20));
    ASSERT_TRUE(WriteWorkbook(dir / "run.xlsx.rows", dir / "run.xlsx").Ok());
    EXPECT_EQ(CheckWithReader(dir / "run.xlsx", dir / "one.csv"), "rows=1 kept=0 links=1\n");

    // Both failing writes below must leave run.xlsx byte for byte as it was, with no .part file:
    // one from a staging file that does not exist, one from a line that does not parse.
    const std::string before = ReadBytes(dir / "run.xlsx");
    const Status missing = WriteWorkbook(dir / "gone.rows", dir / "run.xlsx");
    EXPECT_FALSE(missing.Ok());
    WriteBytes(dir / "bad.rows", StagingHeaderLine() + "\"x\",broken\r\n");
    EXPECT_FALSE(WriteWorkbook(dir / "bad.rows", dir / "run.xlsx").Ok());
    EXPECT_EQ(ReadBytes(dir / "run.xlsx"), before);
    EXPECT_FALSE(fs::exists(dir / "run.xlsx.part"));
}

TEST(Workbook, OnlyWorkbooksOfOursAreReadForKnownPostings)
{
    TempFolder dir;
    WriteBytes(dir / "csv.xlsx", CsvHeaderLine());
    WriteBytes(dir / "empty.xlsx", "");
    // A zip of the right sheet name whose first row is not our header.
    const std::vector<JobRecord> jobs{Posting("1", "A", "http://h/1")};
    WriteBoth(jobs, {KeptRowValues(jobs[0])}, dir / "run.csv", dir / "run.xlsx.rows");
    ASSERT_TRUE(WriteWorkbook(dir / "run.xlsx.rows", dir / "run.xlsx").Ok());
    // A CSV header under an .xlsx name, an empty file and a missing file must each be refused with
    // an error that names the file.
    for (const char* name : {"csv.xlsx", "empty.xlsx", "missing.xlsx"}) {
        KnownPostings known;
        const Status read = ReadWorkbookPostings(dir / name, known);
        EXPECT_FALSE(read.Ok()) << name;
        EXPECT_NE(read.Error().find(name), std::string::npos) << read.Error();
    }
}

TEST(Workbook, OutputKindAndStagingFile)
{
    // Case is ignored and only the final extension counts, so b.xlsx.csv is a CSV.
    EXPECT_TRUE(IsWorkbookPath("a/b.xlsx"));
    EXPECT_TRUE(IsWorkbookPath("B.XLSX"));
    EXPECT_FALSE(IsWorkbookPath("b.csv"));
    EXPECT_FALSE(IsWorkbookPath("b.xlsx.csv"));
    // Only a workbook output gets a separate .rows staging file; a CSV path comes back unchanged.
    EXPECT_EQ(RowFilePath("d/b.xlsx"), fs::path("d/b.xlsx.rows"));
    EXPECT_EQ(RowFilePath("d/b.csv"), fs::path("d/b.csv"));
}

// The characters a page holds without a Shift-JIS form come back where the marked reading put them;
// a value whose marked reading took another path keeps the CSV's text.
TEST(Workbook, KeptValuesPutTheCharactersBack)
{
    const std::string page = "<p>Caf\xC3\xA9 \xE4\xB8\x82</p>x\xF0\x9F\x98\x80";
    PageTokens marked;
    marked.MarkUnconvertible();
    marked.Cut(page);
    // The marked reading lists three characters without a Shift-JIS form; the expected values
    // below show them restored.
    ASSERT_EQ(marked.Unconvertible().size(), 3u);
    PageTokens plain;
    plain.Cut(page);
    JobRecord job;
    JobRecord markedJob;
    // The plain reading gives ? for each such character, while the marked reading leaves marks
    // that UnconvertibleMarkIndex maps back to list positions.
    job[Col::CompanyName] = std::string(plain[1].substr(0, plain[1].find('<')));
    markedJob[Col::CompanyName] = std::string(marked[1].substr(0, marked[1].find('<')));
    job[Col::JobContent] = std::string(plain[2]);
    markedJob[Col::JobContent] = std::string(marked[2]);
    job[Col::Salary] = "a?";
    markedJob[Col::Salary] = "b" + UnconvertibleMark(0); // another path: the CSV's text stays
    ASSERT_EQ(job[Col::CompanyName], "Caf? ?");

    // Where the marked value differs from the plain one only by marks standing in for ?, the
    // listed characters come back. Salary's plain a? and marked b plus a mark differ in other
    // text, so a? stays. The unset PageUrl is empty.
    const RowValues values = KeptRowValues(job, markedJob, marked.Unconvertible(), page);
    EXPECT_EQ(values[static_cast<std::size_t>(Col::CompanyName)], "Café 丂");
    EXPECT_EQ(values[static_cast<std::size_t>(Col::JobContent)], "x😀");
    EXPECT_EQ(values[static_cast<std::size_t>(Col::Salary)], "a?");
    EXPECT_EQ(values[static_cast<std::size_t>(Col::PageUrl)], "");
}

TEST(Workbook, MarksStandForTheirIndexOnly)
{
    // Every index below the listing limit must round-trip through its mark, while ordinary text
    // and a plain ? are not marks and give -1.
    for (std::size_t i = 0; i < kMostUnconvertibleListed; ++i)
        ASSERT_EQ(UnconvertibleMarkIndex(UnconvertibleMark(i)), static_cast<int>(i));
    EXPECT_EQ(UnconvertibleMarkIndex(S("丸")), -1);
    EXPECT_EQ(UnconvertibleMarkIndex("?"), -1);
}

} // namespace
} // namespace tovaro
