/*
 * Checks the workbook output path from start to finish. Postings are written both as a Shift-JIS
 * CSV and as a UTF-8 staging row file, WriteWorkbook turns the staging file into an .xlsx, and an
 * external reader compares the workbook with the CSV. Other tests read workbooks back as known
 * postings, including a hand-built stored zip shaped like a workbook saved again by a spreadsheet
 * program, and check that refused files fail with an error naming them. The last tests cover the
 * output-path helpers and how characters without a Shift-JIS form are restored from marked page
 * tokens. Tests that need the reader skip when it is missing, and each test's files live in its
 * own TempFolder.
 */
#include "output/workbook_sink.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "extract/page_tokens.h"
#include "output/row_format.h"
#include "output/workbook_reader.h"
#include "sjis_literal.h"
#include "workbook_checker.h"

namespace tovaro {
namespace {

using test::CheckWithReader;
using test::ReaderAvailable;
using test::S;
using test::Sjis;
namespace fs = std::filesystem;

// A folder for one test, removed after it; named by the process, as other build trees may run the
// same test at the same time.
class TempFolder {
public:
    TempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id plus test name keeps two runs of one test, or two tests, from sharing a
        // folder.
        path_ = fs::temp_directory_path() / ("tovaro_workbook_" + std::to_string(::getpid()) + "_" + info->name());
        // Clears anything left by an earlier run that died before its destructor ran.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete once WriteBytes returns.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

JobRecord Posting(const std::string& utf8JobNo, const std::string& utf8Company, const std::string& address)
{
    JobRecord job;
    job[Col::JobNo] = Sjis(utf8JobNo);
    job[Col::Area] = Sjis("東京都");
    // A line break and embedded double quotes in one value, so both writers meet a value that has
    // to be quoted.
    job[Col::JobContent] = Sjis("ホール\nキッチン \"急募\"");
    job[Col::DedicatedPhone] = Sjis("0120-123-456");
    job[Col::CompanyName] = Sjis(utf8Company);
    job[Col::CompanyAddress] = Sjis("〒100-0001 東京都千代田区");
    job[Col::CompanyPhone] = Sjis("0312345678");
    // A value a spreadsheet would take as a formula if it were stored as one.
    job[Col::CompanyUrl] = Sjis("=HYPERLINK(\"x\")");
    job[Col::PageUrl] = SjisText(address); // ASCII
    return job;
}

// Writes the same postings as a CSV (Shift-JIS, "?" for what it cannot hold) and as a staging file
// (UTF-8, `kept` in place of each record's values where given).
void WriteBoth(const std::vector<JobRecord>& jobs, const std::vector<RowValues>& kept, const fs::path& csv,
               const fs::path& staging)
{
    std::string csvBytes = CsvHeaderLine();
    std::string stagingBytes = StagingHeaderLine();
    // One bitset is handed to every row's FormatValuesLine call, so whatever it records carries
    // from row to row instead of restarting for each row.
    std::bitset<kJobColumnCount> filled;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        csvBytes += FormatJobRow(jobs[i]);
        // kept[i] must exist for each jobs[i], because the staging line is built from the kept
        // values and not from the Shift-JIS record.
        stagingBytes += FormatValuesLine(kept[i], filled);
    }
    WriteBytes(csv, csvBytes);
    WriteBytes(staging, stagingBytes);
}

// A company sheet of one company per posting: enough for the checker to hold the table sheet a
// workbook adds after its rows (layout, counts as numbers, links) to those rows.
TableSheet OneCompanyPerPosting()
{
    // The builder gets a RowWalk over the staging rows and returns the whole table, or the walk's
    // failure.
    return {"会社一覧", [](const RowWalk& rows) -> Result<CellTable> {
                CellTable table{{"会社名", "電話番号", "会社住所", "会社ホームページURL", "求人数", "職種", "エリア",
                                 "最新の掲載開始日", "求人ページ"},
                                {}};
                // Each row arrives as a span indexed by Col. Only the company name, a count of "1"
                // and the page address as a link are filled; the other six cells stay empty.
                const Status walked = rows([&](std::span<const std::string> v) {
                    table.rows.push_back({{v[static_cast<std::size_t>(Col::CompanyName)]},
                                          {},
                                          {},
                                          {},
                                          {"1", CellKind::Count},
                                          {},
                                          {},
                                          {},
                                          {v[static_cast<std::size_t>(Col::PageUrl)], CellKind::Link}});
                });
                // A failed walk becomes the builder's failure instead of a partly filled table
                // being returned.
                if (!walked)
                    return walked.Failed();
                return table;
            }};
}

TEST(Workbook, RowsEqualTheCsvsInARealReaderWithTheCharactersKept)
{
    // The comparison runs through python3-openpyxl, so without it the test is skipped rather than
    // failed.
    if (!ReaderAvailable())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TempFolder dir;
    std::vector<JobRecord> jobs;
    std::vector<RowValues> kept;
    for (int i = 0; i < 3; ++i) {
        // Three postings that differ only in company suffix and page address, each with kept
        // values taken from the record as it stands.
        jobs.push_back(Posting("7635660123456", "株式会社 丸" + std::to_string(i),
                               "http://127.0.0.1:1/a" + std::to_string(i) + "/?x=1&y=2"));
        kept.push_back(KeptRowValues(jobs.back()));
    }
    // An address beyond what one text constant of a formula holds: its link is joined from pieces.
    const std::string longAddress = "http://127.0.0.1:1/long/?q=" + std::string(600, 'x');
    // The record and its kept values change together, so the CSV and the staging file still
    // describe the same posting.
    jobs[2][Col::PageUrl] = SjisText(longAddress);
    kept[2][static_cast<std::size_t>(Col::PageUrl)] = longAddress;
    // A character without a Shift-JIS form: "?" in the CSV, itself in the workbook.
    jobs[1][Col::CompanyName] = Sjis("Café丂");
    kept[1][static_cast<std::size_t>(Col::CompanyName)] = "Café丂";
    WriteBoth(jobs, kept, dir / "run.csv", dir / "run.xlsx.rows");

    // WriteWorkbook reads the staging rows and builds the company sheet through
    // OneCompanyPerPosting's builder.
    ASSERT_TRUE(WriteWorkbook(dir / "run.xlsx.rows", dir / "run.xlsx", OneCompanyPerPosting()).Ok());
    // The reader's summary line is compared verbatim: three rows and three links, one for each
    // posting's page address.
    EXPECT_EQ(CheckWithReader(dir / "run.xlsx", dir / "run.csv"), "rows=3 kept=2 links=3\n");
    // A successful write leaves no run.xlsx.part beside the workbook.
    EXPECT_FALSE(fs::exists(dir / "run.xlsx.part"));

    KnownPostings known;
    // Reading the finished workbook back gives each page address once, the long joined one
    // included.
    ASSERT_TRUE(ReadWorkbookPostings(dir / "run.xlsx", known).Ok());
    EXPECT_EQ(known.Size(), 3u);
    EXPECT_TRUE(known.Contains("http://127.0.0.1:1/a1/?x=1&y=2"));
    EXPECT_TRUE(known.Contains(longAddress));
    EXPECT_TRUE(ReadKnownPostings(dir / "run.xlsx", known).Ok()) << "--skip-known takes a workbook too";
}

TEST(Workbook, TornLastStagingRowIsLeftOutAndAFailureKeepsTheEarlierWorkbook)
{
    if (!ReaderAvailable())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TempFolder dir;
    // Two postings. one.csv holds only the first, which is what the workbook should show once the
    // second staging row is torn.
    const std::vector<JobRecord> jobs{Posting("1", "A", "http://h/1"), Posting("2", "B", "http://h/2")};
    WriteBoth(jobs, {KeptRowValues(jobs[0]), KeptRowValues(jobs[1])}, dir / "run.csv", dir / "run.xlsx.rows");
    WriteBytes(dir / "one.csv", CsvHeaderLine() + FormatJobRow(jobs[0]));
    // The second row cut short, as a crash leaves it.
    const std::string staging = ReadBytes(dir / "run.xlsx.rows");
    // Dropping the last 20 bytes leaves the second row incomplete. The write must still succeed
    // and keep only the first row.
    WriteBytes(dir / "run.xlsx.rows", staging.substr(0, staging.size() - 20));
    ASSERT_TRUE(WriteWorkbook(dir / "run.xlsx.rows", dir / "run.xlsx", OneCompanyPerPosting()).Ok());
    EXPECT_EQ(CheckWithReader(dir / "run.xlsx", dir / "one.csv"), "rows=1 kept=0 links=1\n");

    // Snapshot of the good workbook, used to show that the failed writes below leave it untouched.
    const std::string before = ReadBytes(dir / "run.xlsx");
    // The two-argument call with a staging file that does not exist must fail.
    const Status missing = WriteWorkbook(dir / "gone.rows", dir / "run.xlsx");
    EXPECT_FALSE(missing.Ok());
    // A header followed by one malformed row must fail as well.
    WriteBytes(dir / "bad.rows", StagingHeaderLine() + "\"x\",broken\r\n");
    EXPECT_FALSE(WriteWorkbook(dir / "bad.rows", dir / "run.xlsx").Ok());
    // Neither failure replaced or changed the earlier workbook, byte for byte.
    EXPECT_EQ(ReadBytes(dir / "run.xlsx"), before);
    EXPECT_FALSE(fs::exists(dir / "run.xlsx.part"));
}

TEST(Workbook, OnlyWorkbooksOfOursAreReadForKnownPostings)
{
    TempFolder dir;
    // A CSV header under an .xlsx name and an empty file; a path that does not exist is tried as
    // well.
    WriteBytes(dir / "csv.xlsx", CsvHeaderLine());
    WriteBytes(dir / "empty.xlsx", "");
    // A zip of the right sheet name whose first row is not our header.
    const std::vector<JobRecord> jobs{Posting("1", "A", "http://h/1")};
    WriteBoth(jobs, {KeptRowValues(jobs[0])}, dir / "run.csv", dir / "run.xlsx.rows");
    ASSERT_TRUE(WriteWorkbook(dir / "run.xlsx.rows", dir / "run.xlsx", OneCompanyPerPosting()).Ok());
    for (const char* name : {"csv.xlsx", "empty.xlsx", "missing.xlsx"}) {
        KnownPostings known;
        const Status read = ReadWorkbookPostings(dir / name, known);
        EXPECT_FALSE(read.Ok()) << name;
        // Each refusal must name its file in the error text.
        EXPECT_NE(read.Error().find(name), std::string::npos) << read.Error();
    }
}

// A zip of `entries` (name, bytes), stored without packing, as a fixture workbook.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Little-endian encoding of the low `bytes` bytes of value, as ZIP header fields use.
    const auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    // Standard reflected CRC-32 (polynomial 0xEDB88320), computed bit by bit. The mask is all ones
    // exactly when the low bit is set.
    const auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (const unsigned char c : bytes) {
            crc ^= c;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
        return ~crc;
    };
    std::string zip;
    std::string directory;
    for (const auto& [name, bytes] : entries) {
        const auto size = static_cast<std::uint32_t>(bytes.size());
        // Fields shared by the local and central headers: version 20, no flags, method 0 (stored),
        // zero time and date, the CRC, equal packed and full sizes, the name length and no extra
        // field.
        const std::string common = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(crc32(bytes), 4) + le(size, 4) +
                                   le(size, 4) + le(static_cast<std::uint32_t>(name.size()), 2) + le(0, 2);
        // Central directory entry: signature, version made by, the shared fields, then empty
        // comment, disk and attributes, and the local header's offset. That offset is zip's size
        // before this entry is appended.
        directory += le(0x02014b50, 4) + le(20, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                     le(static_cast<std::uint32_t>(zip.size()), 4) + name;
        // The local header, the name and the entry's bytes follow each other directly.
        zip += le(0x04034b50, 4) + common + name + bytes;
    }
    const auto count = static_cast<std::uint32_t>(entries.size());
    // End record: disk numbers, the entry count on this disk and in total, the directory's size,
    // and its offset (where the entries end), with no comment.
    return zip + directory + le(0x06054b50, 4) + le(0, 4) + le(count, 2) + le(count, 2) +
           le(static_cast<std::uint32_t>(directory.size()), 4) + le(static_cast<std::uint32_t>(zip.size()), 4) +
           le(0, 2);
}

// A workbook as a spreadsheet program saves ours again: the first sheet found through the workbook's
// parts under another name, the texts in shared strings (`sharedTail` after the 29 headers) and
// `rows` of the sheet after the header row.
std::string ResavedWorkbook(const std::string& sharedTail, const std::string& rows)
{
    std::string shared = "<?xml version=\"1.0\"?><sst xmlns=\"x\" count=\"1\" uniqueCount=\"1\">";
    std::string header = "<row r=\"1\">";
    for (std::size_t c = 0; c < kJobColumnCount; ++c) {
        // Headers are the program's own column headers in UTF-8, so the header row matches what
        // the reader takes as ours.
        std::string text = SjisToUtf8(JobColumnHeader(static_cast<Col>(c)));
        // Excel keeps a phonetic reading beside a Japanese text; one header as rich text in two runs.
        if (c == 0)
            text = "<r><rPr><b/></rPr><t>" + text.substr(0, 3) + "</t></r><r><t xml:space=\"preserve\">" +
                   text.substr(3) + "</t></r><rPh sb=\"0\" eb=\"1\"><t>しごと</t></rPh>";
        else
            text = "<t>" + text + "</t>";
        shared += "<si>" + text + "</si>";
        // Column letter: c below 26 gives A to Z, otherwise "A" plus the letter of c % 26. For
        // example, c = 28 gives AC. This covers names only up to AZ.
        const std::string column(1, static_cast<char>('A' + c % 26));
        // Header cell c references shared string c, so the tail's first entry gets index
        // kJobColumnCount.
        header += "<c r=\"" + (c < 26 ? column : "A" + column) + "1\" s=\"1\" t=\"s\"><v>" + std::to_string(c) +
                  "</v></c>";
    }
    shared += sharedTail + "</sst>";
    const std::string sheet = "<worksheet><sheetData>" + header + "</row>" + rows + "</sheetData></worksheet>";
    // The first listed sheet, x, points at rId3 and so at sheet2.xml, which holds the data, while
    // sheet1.xml is empty. A reader going by file name alone would find no rows.
    const std::string book = "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"x\" sheetId=\"1\" r:id=\"rId3\"/>"
                             "<sheet name=\"y\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"t/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"t/sharedStrings\" Target=\"/xl/strings.xml\"/></Relationships>";
    return StoredZip({{"xl/workbook.xml", book},
                      {"xl/_rels/workbook.xml.rels", rels},
                      {"xl/strings.xml", shared},
                      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>"},
                      {"xl/worksheets/sheet2.xml", sheet}});
}

TEST(Workbook, KnownPostingsAreReadFromAWorkbookSavedAgainBySpreadsheet)
{
    TempFolder dir;
    // Shared strings 29.. after the headers: references of every kind, rich text, a phonetic reading.
    const std::string sharedTail = "<si><t>http://h/1?a=1&amp;b=&lt;&gt;&quot;&apos;</t></si>"
                                   "<si><r><t>http://h/</t></r><r><t>&#50;&#x3f;x=&#xE9;</t></r></si>"
                                   "<si><t>http://h/3</t><rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></si><si/>";
    // AC is the last of the 29 columns. A2 references string 30 in the first column, which is not
    // an address. The other rows hold shared, rich, phonetic and empty strings, an empty row, an
    // inline string, a bare number, a formula's cached value, and string 32, which is empty.
    const std::string rows =
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>30</v></c><c r=\"AC2\" s=\"2\" t=\"s\"><v>29</v></c></row>"
        "<row r=\"3\" spans=\"1:29\"><c r=\"AC3\" t=\"s\"><v>30</v></c></row>"
        "<row r=\"4\"><c r=\"AC4\" t=\"s\"><v>31</v></c></row><row r=\"5\" customHeight=\"1\"/>"
        "<row r=\"6\"><c r=\"AC6\" t=\"inlineStr\"><is><t>http://h/6</t></is></c></row>"
        "<row r=\"7\"><c r=\"AB7\"><v>7635660123456</v></c><c r=\"AC7\"><v>12345</v></c></row>"
        "<row r=\"8\"><c r=\"AC8\" t=\"str\"><f>A1</f><v>http://h/8</v></c></row>"
        "<row r=\"9\"><c r=\"AC9\" t=\"s\"><v>32</v></c></row>";
    WriteBytes(dir / "resaved.xlsx", ResavedWorkbook(sharedTail, rows));
    KnownPostings known;
    const Status read = ReadKnownPostings(dir / "resaved.xlsx", known);
    ASSERT_TRUE(read.Ok()) << read.Error();
    // Expected addresses with entities and character references resolved, runs joined and the
    // phonetic reading dropped. 12345 is taken as text from the number cell.
    for (const char* address :
         {"http://h/1?a=1&b=<>\"'", "http://h/2?x=\xC3\xA9", "http://h/3", "http://h/6", "12345", "http://h/8"})
        EXPECT_TRUE(known.Contains(address)) << address;
    EXPECT_EQ(known.Size(), 6u) << "the empty string and the first column's texts are no addresses";

    // Refused: a shared string the workbook lacks, and a header row that is not ours.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"missing.xlsx", ResavedWorkbook(sharedTail, "<row r=\"2\"><c r=\"AC2\" t=\"s\"><v>99</v></c></row>")},
        {"other.xlsx", StoredZip({{"xl/worksheets/sheet1.xml",
                                   "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>No.</t>"
                                   "</is></c></row></sheetData></worksheet>"}})},
        {"nosheet.xlsx", StoredZip({{"xl/other.xml", "<x/>"}})}};
    // Each refused file must fail and name itself in the error.
    for (const auto& [name, bytes] : refused) {
        WriteBytes(dir / name, bytes);
        KnownPostings none;
        const Status status = ReadKnownPostings(dir / name, none);
        EXPECT_FALSE(status.Ok()) << name;
        EXPECT_NE(status.Error().find(name), std::string::npos) << status.Error();
    }
}

TEST(Workbook, OutputKindAndStagingFile)
{
    EXPECT_TRUE(IsWorkbookPath("a/b.xlsx"));
    // The extension check ignores case, and "b.xlsx.csv" shows that only the final extension
    // counts.
    EXPECT_TRUE(IsWorkbookPath("B.XLSX"));
    EXPECT_FALSE(IsWorkbookPath("b.csv"));
    EXPECT_FALSE(IsWorkbookPath("b.xlsx.csv"));
    // Only a workbook output gets a separate .rows staging file; a CSV path is its own row file.
    EXPECT_EQ(RowFilePath("d/b.xlsx"), fs::path("d/b.xlsx.rows"));
    EXPECT_EQ(RowFilePath("d/b.csv"), fs::path("d/b.csv"));
}

// The characters a page holds without a Shift-JIS form come back where the marked reading put them;
// a value whose marked reading took another path keeps the CSV's text.
TEST(Workbook, KeptValuesPutTheCharactersBack)
{
    const std::string page = "<p>Caf\xC3\xA9 \xE4\xB8\x82</p>x\xF0\x9F\x98\x80";
    PageTokens marked;
    // The marked reading lists each character without a Shift-JIS form in Unconvertible(), while
    // the plain reading gives '?', as the check on the company name below shows.
    marked.MarkUnconvertible();
    marked.Cut(page);
    ASSERT_EQ(marked.Unconvertible().size(), 3u);
    PageTokens plain;
    plain.Cut(page);
    JobRecord job;
    JobRecord markedJob;
    // Text up to a token's first '<', or the whole token when it has none.
    const auto textOf = [](SjisView token) { return SjisText(token.Bytes().substr(0, token.Bytes().find('<'))); };
    job[Col::CompanyName] = textOf(plain[1]);
    markedJob[Col::CompanyName] = textOf(marked[1]);
    job[Col::JobContent] = SjisText(plain[2]);
    markedJob[Col::JobContent] = SjisText(marked[2]);
    job[Col::Salary] = Sjis("a?");
    markedJob[Col::Salary] = SjisText("b" + UnconvertibleMark(0)); // another path: the CSV's text stays
    ASSERT_EQ(job[Col::CompanyName], Sjis("Caf? ?"));

    // KeptRowValues pairs each plain value with its marked twin and takes the listed characters
    // from the page.
    const RowValues values = KeptRowValues(job, markedJob, marked.Unconvertible(), page);
    EXPECT_EQ(values[static_cast<std::size_t>(Col::CompanyName)], "Café 丂");
    EXPECT_EQ(values[static_cast<std::size_t>(Col::JobContent)], "x😀");
    EXPECT_EQ(values[static_cast<std::size_t>(Col::Salary)], "a?");
    // A column left unset stays empty.
    EXPECT_EQ(values[static_cast<std::size_t>(Col::PageUrl)], "");
}

TEST(Workbook, MarksStandForTheirIndexOnly)
{
    // Every index below kMostUnconvertibleListed round-trips through its mark.
    for (std::size_t i = 0; i < kMostUnconvertibleListed; ++i)
        ASSERT_EQ(UnconvertibleMarkIndex(UnconvertibleMark(i)), static_cast<int>(i));
    // Ordinary text, including a lone '?', is not a mark.
    EXPECT_EQ(UnconvertibleMarkIndex(S("丸")), -1);
    EXPECT_EQ(UnconvertibleMarkIndex("?"), -1);
}

} // namespace
} // namespace tovaro
