// Workbooks read back for their page addresses: zips and XML as spreadsheet programs and other
// libraries write them, damaged ones and hostile ones (refused quickly, in bounded memory).

#include "output/workbook_reader.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/sjis_text.h"
#include "extract/job_record.h"

namespace tovaro {
namespace {

namespace fs = std::filesystem;

// One zip member: its path inside the archive and its uncompressed bytes.
struct Entry {
    std::string name;
    std::string bytes;
    bool stored = false; // kept as it is instead of deflated
};

// A zip of `entries` written by minizip into memory (through a scratch file); zip64 records with
// `zip64`.
std::string MakeZip(const std::vector<Entry>& entries, bool zip64 = false)
{
    // The pid keeps test processes running at the same time from writing the same scratch zip.
    const fs::path file = fs::temp_directory_path() / ("tovaro_reader_" + std::to_string(::getpid()) + ".zip");
    const std::string name = file.string(); // minizip opens a narrow name (an ASCII one here)
    // APPEND_STATUS_CREATE starts a new archive rather than appending to an existing file of that
    // name.
    zipFile zip = zipOpen64(name.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        // Method 0 at level 0 stores the bytes; otherwise they are deflated at level 6, and the
        // last argument asks minizip for zip64 records.
        EXPECT_EQ(zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        entry.stored ? 0 : Z_DEFLATED, entry.stored ? 0 : 6, zip64 ? 1 : 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    std::ostringstream bytes;
    {
        std::ifstream in(file, std::ios::binary); // closed before the file goes (Windows)
        bytes << in.rdbuf();
    }
    fs::remove(file);
    return bytes.str();
}

// Builds kJobColumnCount inline-string cells, one per column name, each converted from Shift-JIS
// to the UTF-8 the sheet XML carries.
std::string HeaderCells(const std::string& prefix)
{
    std::string row;
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        row += "<" + prefix + "c t=\"inlineStr\"><" + prefix + "is><" + prefix + "t>" +
               SjisToUtf8(JobColumnHeader(static_cast<Col>(c))) + "</" + prefix + "t></" + prefix + "is></" + prefix +
               "c>";
    return row;
}

// A sheet of ours: the header row, then a row per address (in the last column, as an inline text).
std::string OurSheet(const std::vector<std::string>& addresses, const std::string& prefix = "")
{
    // For prefix x: this gives :x, so the root declares xmlns:x and every element carries x:; with
    // no prefix, the default namespace is declared.
    const std::string ns = prefix.empty() ? "" : ":" + prefix.substr(0, prefix.size() - 1);
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + prefix + "worksheet xmlns" + ns +
                        "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + prefix + "sheetData><" +
                        prefix + "row r=\"1\">" + HeaderCells(prefix) + "</" + prefix + "row>";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // Data rows start at row 2, after the header, and AC is the 29th column, where the address
        // goes.
        const std::string r = std::to_string(i + 2);
        sheet += "<" + prefix + "row r=\"" + r + "\"><" + prefix + "c r=\"AC" + r + "\" t=\"inlineStr\"><" + prefix +
                 "is><" + prefix + "t>" + addresses[i] + "</" + prefix + "t></" + prefix + "is></" + prefix + "c></" +
                 prefix + "row>";
    }
    return sheet + "</" + prefix + "sheetData></" + prefix + "worksheet>";
}

// The workbook and relationship parts naming `sheets` (part names under xl/) in that order.
std::vector<Entry> BookParts(const std::vector<std::string>& sheets)
{
    std::string book = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        // Each sheet gets the same rId in both parts, so the workbook's r:id finds its target
        // among the relationships.
        book += "<sheet name=\"s" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id +
                "\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"t/worksheet\" Target=\"" + sheets[i] + "\"/>";
    }
    return {{"xl/workbook.xml", book + "</sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"}};
}

struct Read {
    Status status;
    std::size_t addresses = 0;
};

// Reads the bytes into a fresh set and checks that each expected address is in it; the returned
// count lets callers check that nothing else was added.
Read ReadBytes(const std::string& workbook, const std::vector<std::string>& expected = {})
{
    KnownPostings known;
    Read read{ReadWorkbookBytes(workbook, known), known.Size()};
    for (const std::string& address : expected)
        EXPECT_TRUE(known.Contains(address)) << address;
    return read;
}

TEST(WorkbookReader, ReadsTheWorkbooksOthersWrite)
{
    const std::vector<std::string> two{"http://h/1", "http://h/2"};
    std::vector<Entry> prefixed = BookParts({"worksheets/sheet1.xml"});
    prefixed.push_back({"xl/worksheets/sheet1.xml", OurSheet(two, "x:")});
    // Another sheet (a chart, a note) inserted before ours; ours is found by its header.
    std::vector<Entry> second = BookParts({"worksheets/notes.xml", "/xl/worksheets/data.xml"});
    second.push_back({"xl/worksheets/notes.xml", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>メモ</t></is>"
                                                 "</c></row></sheetData></worksheet>"});
    second.push_back({"xl/worksheets/data.xml", OurSheet(two)});
    // CDATA, comments, a processing instruction and character references where texts are.
    std::string odd = OurSheet({"http://h/1"});
    odd.insert(odd.rfind("</sheetData>"),
               "<!-- kept --><row r=\"3\"><c r=\"AC3\" t=\"inlineStr\"><is><t><![CDATA[http://h/2?a=1&b=2]]></t>"
               "</is></c></row><?pi x?><row r=\"4\"><c r=\"AC4\" t=\"inlineStr\"><is><t>http://h/&#x33;</t></is></c>"
               "</row>");
    const std::vector<std::pair<const char*, std::pair<std::string, std::vector<std::string>>>> cases{
        {"plain, no workbook part", {MakeZip({{"xl/worksheets/sheet1.xml", OurSheet(two)}}), two}},
        {"zip64 records", {MakeZip({{"xl/worksheets/sheet1.xml", OurSheet(two)}}, true), two}},
        {"stored, not deflated", {MakeZip({{"xl/worksheets/sheet1.xml", OurSheet(two), true}}), two}},
        {"namespace prefixes", {MakeZip(prefixed), two}},
        {"our sheet second", {MakeZip(second), two}},
        {"CDATA, comments, references",
         {MakeZip({{"xl/worksheets/sheet1.xml", odd}}), {"http://h/1", "http://h/2?a=1&b=2", "http://h/3"}}},
    };
    for (const auto& [label, workbook] : cases) {
        SCOPED_TRACE(label);
        const Read read = ReadBytes(workbook.first, workbook.second);
        EXPECT_TRUE(read.status.Ok()) << read.status.Error();
        // The count matches the expected list, so no header cell or notes text was taken for an
        // address.
        EXPECT_EQ(read.addresses, workbook.second.size());
    }
}

// A sheet large enough that its packed data spans many read blocks.
TEST(WorkbookReader, ReadsALargeSheetWhole)
{
    std::vector<std::string> addresses;
    // Because 1000003 is prime and i stays below it, the 60000 numbers are distinct, and each row
    // adds one address.
    for (int i = 0; i < 60000; ++i)
        addresses.push_back("https://tovaro.example/job/" + std::to_string(i * 7919 % 1000003));
    const Read read = ReadBytes(MakeZip({{"xl/worksheets/sheet1.xml", OurSheet(addresses)}}));
    ASSERT_TRUE(read.status.Ok()) << read.status.Error();
    EXPECT_EQ(read.addresses, addresses.size());
}

TEST(WorkbookReader, RefusesDamagedAndHostileWorkbooksQuickly)
{
    const std::string sheet = OurSheet({"http://h/1", "http://h/2"});
    // The directory says the sheet's packed data is 40 bytes shorter than it is: its deflate stream
    // ends before its end, and before the length the directory gives.
    std::string shortened = MakeZip({{"xl/worksheets/sheet1.xml", sheet}});
    // In the zip format, offset 20 from the central directory signature holds the low byte of the
    // compressed size, so subtracting 40 there shortens the size the directory records.
    const std::size_t directory = shortened.find("PK\x01\x02") + 20;
    shortened[directory] = static_cast<char>(static_cast<unsigned char>(shortened[directory]) - 40);
    std::string flipped = MakeZip({{"xl/worksheets/sheet1.xml", sheet, true}});
    flipped[flipped.find("http://h/2") + 9] = '3'; // stored bytes changed: the CRC differs

    std::string deep = "<worksheet>";
    // 100 unclosed elements make a nesting the reader must refuse as too deep.
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    // A zip bomb: a sheet of 64 MiB of blanks inflated from some 64 KiB.
    std::string bomb = "<worksheet><sheetData>";
    bomb += std::string(std::size_t{64} << 20, ' ');
    const std::string bombZip = MakeZip({{"xl/worksheets/sheet1.xml", bomb}});
    // The raw 64 MiB is freed once zipped, so only the small archive stays in memory for the test.
    bomb.clear();
    bomb.shrink_to_fit();
    // An internal DTD defines entities that expand into one another; the reader must refuse it for
    // its document type rather than expand it.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;"
                               "&a;&a;&a;\">]><worksheet><sheetData><row><c><v>&b;</v></c></row></sheetData>"
                               "</worksheet>";
    // A single text of 2 MiB, twice the 1 MiB the case allows.
    const std::string longText = OurSheet({std::string(std::size_t{2} << 20, 'x')});
    std::string missingShared = OurSheet({});
    // t="s" makes the value 5 an index into shared strings, and this workbook has no shared
    // strings part.
    missingShared.insert(missingShared.rfind("</sheetData>"), "<row><c r=\"AC2\" t=\"s\"><v>5</v></c></row>");

    struct Case {
        const char* label;
        const char* reason;
        std::string workbook;
    };
    // Each reason is a piece of the error text, so finding it shows the refusal came from that
    // cause and not another.
    const std::vector<Case> cases{
        {"not a zip", "not a zip file", "PK\x03\x04 not really"},
        {"data cut short", "damaged", shortened},
        {"CRC differs", "damaged", flipped},
        {"nested deeply", "nested too deeply", MakeZip({{"xl/worksheets/sheet1.xml", deep}})},
        {"zip bomb", "implausible size", bombZip},
        {"entities", "document type", MakeZip({{"xl/worksheets/sheet1.xml", laughs}})},
        {"a text beyond 1 MiB", "too long", MakeZip({{"xl/worksheets/sheet1.xml", longText}})},
        {"not our header", "header row",
         MakeZip({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></c></row>"
                                               "</sheetData></worksheet>"}})},
        {"broken XML", "XML is broken", MakeZip({{"xl/worksheets/sheet1.xml", sheet.substr(0, sheet.size() - 30)}})},
        {"a shared string not held", "shared string", MakeZip({{"xl/worksheets/sheet1.xml", missingShared}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto began = std::chrono::steady_clock::now();
        const Read read = ReadBytes(c.workbook);
        EXPECT_FALSE(read.status.Ok());
        EXPECT_NE(read.status.Error().find(c.reason), std::string::npos) << read.status.Error();
        // Three seconds bounds every refusal, including the bomb and the entities, which a reader
        // would otherwise have to inflate or expand first.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    }
}

TEST(WorkbookReader, AStopRequestEndsTheReading)
{
    const fs::path file = fs::temp_directory_path() / ("tovaro_reader_stop_" + std::to_string(::getpid()) + ".xlsx");
    {
        // The stream is closed at the end of this statement, before ReadWorkbookPostings opens the
        // file.
        std::ofstream(file, std::ios::binary) << MakeZip({{"xl/worksheets/sheet1.xml", OurSheet({"http://h/1"})}});
    }
    KnownPostings known;
    // stop is already set, so the read must end without finishing, and its error names the file.
    const std::atomic<bool> stop{true};
    const Status read = ReadWorkbookPostings(file, known, ReadWatch{&stop, {}});
    EXPECT_FALSE(read.Ok());
    EXPECT_NE(read.Error().find(file.filename().string()), std::string::npos) << read.Error();
    const std::atomic<bool> go{false};
    // With the flag clear, the same file reads, so the earlier failure came from the request
    // alone.
    EXPECT_TRUE(ReadWorkbookPostings(file, known, ReadWatch{&go, {}}).Ok());
    fs::remove(file);
}

// Workbooks saved again by a spreadsheet program and by another library (tests/fixtures/workbooks).
TEST(WorkbookReader, ReadsOursSavedAgainByOtherPrograms)
{
    const fs::path dir = fs::path(TOVARO_FIXTURES_DIR) / "workbooks";
    std::vector<std::string> addresses;
    // addresses.txt lists the addresses every fixture holds, one per line.
    std::ifstream list(dir / "addresses.txt");
    for (std::string line; std::getline(list, line);)
        addresses.push_back(line);
    ASSERT_EQ(addresses.size(), 8u);
    for (const char* name :
         {"ours.xlsx", "resaved-libreoffice.xlsx", "resaved-openpyxl.xlsx", "resaved-openpyxl-sheet-first.xlsx"}) {
        SCOPED_TRACE(name);
        KnownPostings known;
        const Status read = ReadWorkbookPostings(dir / name, known);
        ASSERT_TRUE(read.Ok()) << read.Error();
        // The count equals the list, so the resaved files added nothing beyond these addresses.
        EXPECT_EQ(known.Size(), addresses.size());
        for (const std::string& address : addresses)
            EXPECT_TRUE(known.Contains(address)) << address;
    }
}

} // namespace
} // namespace tovaro
