/*
 * Checks how a posting's record is completed and written. CompleteJobRecord splits the condition
 * text "place : category" into the area and category columns and puts the address in column 28. It
 * also fills an empty company phone from the dedicated one, unless that number starts with 050,
 * 070, 080 or 090. WriteJobRecord adds one row to the run's sink and counts it. Expected rows are
 * built by Quoted29 from column index and value pairs.
 */
#include "crawl/posting_visit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "output/row_format.h"
#include "row_literal.h"
#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::Quoted29;
using test::S;
using test::Sjis;

TEST(WriteJobRecord, EmptyRecordGetsPlaceCategoryAndAddress)
{
    JobRecord job;
    // The split is at " : ", and everything after it stays whole. Example: "東京都 : 飲食 > ホール" gives
    // the area "東京都" and the category "飲食 > ホール", with the ">" kept.
    CompleteJobRecord(job, Sjis("東京都 : 飲食 > ホール"), "https://example.test/jobdetail/1/");
    EXPECT_EQ(FormatJobRow(job),
              Quoted29({{1, S("東京都")}, {2, S("飲食 > ホール")}, {28, "https://example.test/jobdetail/1/"}}));
}

TEST(WriteJobRecord, ConditionWithoutColonLeavesPlaceAndCategoryEmpty)
{
    JobRecord job;
    // Without " : " nothing is split at the blank; both columns stay empty.
    CompleteJobRecord(job, Sjis("東京都 飲食"), "u");
    EXPECT_EQ(job[Col::Area], SjisText());
    EXPECT_EQ(job[Col::Category], SjisText());
}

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
        // A fresh record per case, so a phone from an earlier case cannot carry over.
        JobRecord job;
        job[Col::CompanyPhone] = Sjis(c.company);
        job[Col::DedicatedPhone] = Sjis(c.dedicated);
        // An empty condition, so only the phone rule changes the record.
        CompleteJobRecord(job, {}, "u");
        // The case with "06-0000-1111" shows that a company phone already present is kept even
        // when a dedicated one is given.
        EXPECT_EQ(job[Col::CompanyPhone], Sjis(c.expected)) << c.dedicated;
    }
}

TEST(WriteJobRecord, AppendsOneLineAndMarksTheRow)
{
    // A fixed name in the temp directory; it is removed at the end of the test.
    const auto path = std::filesystem::temp_directory_path() / "tovaro_csv_output_test.csv";
    const std::atomic<bool> noStop{false};
    RunState state(noStop);
    state.output = MakeRowSink(path, kWorkbookMostRows);
    // The header line written here is why the expected content begins with CsvHeaderLine().
    const Status opened = state.output->Open(); // with its header line
    ASSERT_TRUE(opened) << opened.Error();
    state.conditionText = Sjis("北海道 : 営業");
    state.job[Col::JobNo] = Sjis("1");
    // The condition text gives columns 1 and 2, the JobNo set on state.job gives column 0, and the
    // address goes to column 28.
    WriteJobRecord(state, "https://example.test/a/");
    EXPECT_EQ(state.result.rowsWritten, 1);
    // Closing before reading lets the whole row reach the file.
    ASSERT_TRUE(state.output->Close());
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, CsvHeaderLine() +
                           Quoted29({{0, "1"}, {1, S("北海道")}, {2, S("営業")}, {28, "https://example.test/a/"}}));
    in.close(); // Windows cannot remove a file that is still open
    std::filesystem::remove(path);
}

} // namespace
} // namespace tovaro
