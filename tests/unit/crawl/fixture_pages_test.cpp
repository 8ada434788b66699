// Whole detail pages as the site serves them, read into a record and formatted as a CSV row; every
// column is compared with the values written out beside each page (tests/fixtures/README.md).

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/line_reader.h"
#include "common/sjis_text.h"
#include "crawl/page_identity.h"
#include "crawl/posting_visit.h"
#include "crawl/result_list.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"
#include "extract/job_record.h"
#include "output/row_format.h"

namespace tovaro {
namespace {

// Folder of the fixture pages, taken from the TOVARO_FIXTURES_DIR macro.
const std::filesystem::path kFixtures{TOVARO_FIXTURES_DIR};
// UTF-8 here, converted with Utf8ToSjis before it reaches CompleteJobRecord.
constexpr std::string_view kConditionText = "東京都 : 飲食・フード > ホールスタッフ";

using PageReader = void (*)(std::string_view, JobRecord&, const std::atomic<bool>&);

// One test parameter: the suffix of the test name, the page file, its expected-columns file, the
// address the page is served at, and the reader for that kind of page.
struct FixturePage {
    const char* name;
    const char* page;
    const char* expected;
    const char* pageAddress;
    PageReader read;
};

// One "header TAB value" pair per line (UTF-8).
std::vector<std::pair<std::string, std::string>> ReadExpectedColumns(const std::filesystem::path& path)
{
    // Lines without a tab are skipped. A value keeps everything after the first tab.
    std::vector<std::pair<std::string, std::string>> columns;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        columns.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return columns;
}

// Splits one CSV line (without its line end) of double-quoted values; a doubled quote stands for one.
// Returns no values when the line is not made of quoted values separated by single commas.
std::vector<std::string> SplitQuotedCsvLine(std::string_view line)
{
    std::vector<std::string> values;
    std::size_t i = 0;
    while (i < line.size()) {
        // Every value must open with a quote, otherwise the whole line is rejected.
        if (line[i] != '"')
            return {};
        std::string value;
        ++i;
        for (;;) {
            if (i >= line.size())
                return {};
            // Inside a value, a doubled quote adds one quote and goes on, and a single quote
            // closes the value; "a""b" gives a"b.
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    value += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += line[i++];
        }
        values.push_back(std::move(value));
        if (i < line.size()) {
            // After a value only a comma followed by another value may come, so a trailing comma
            // rejects the line.
            if (line[i] != ',' || i + 1 == line.size())
                return {};
            ++i;
        }
    }
    return values;
}

class FixturePageTest : public ::testing::TestWithParam<FixturePage> {};

TEST_P(FixturePageTest, RowHoldsTheExpectedColumns)
{
    const FixturePage& fixture = GetParam();
    // ReadFileBytes gives "" for a path it cannot read, so the size check catches a wrong fixture
    // path.
    const std::string page = ReadFileBytes(kFixtures / fixture.page);
    ASSERT_GT(page.size(), 10000u) << fixture.page << " was not read";
    const auto expected = ReadExpectedColumns(kFixtures / fixture.expected);
    // The expected file must name every column, in order.
    ASSERT_EQ(expected.size(), kJobColumnCount) << fixture.expected;

    JobRecord job;
    const std::atomic<bool> stop{false};
    fixture.read(page, job, stop);
    CompleteJobRecord(job, Utf8ToSjis(kConditionText), fixture.pageAddress);
    const std::string row = FormatJobRow(job);

    ASSERT_GE(row.size(), 2u);
    // The row must end in CR LF, which is cut off before converting back to UTF-8 and splitting.
    EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
    const std::string utf8Row = SjisToUtf8(SjisText(row.substr(0, row.size() - 2)));
    const auto values = SplitQuotedCsvLine(utf8Row);
    ASSERT_EQ(values.size(), kJobColumnCount) << utf8Row;

    for (std::size_t c = 0; c < kJobColumnCount; ++c) {
        // Comparing headers checks that the expected file lists the columns in the row's own
        // order.
        const std::string header = SjisToUtf8(JobColumnHeader(static_cast<Col>(c)));
        EXPECT_EQ(expected[c].first, header) << "column " << c + 1 << " of " << fixture.expected;
        EXPECT_EQ(values[c], expected[c].second) << "column " << header << " of " << fixture.page;
    }
}

// A page names its own posting: the one at its address, not one of another number or kind.
TEST_P(FixturePageTest, NamesItsOwnPosting)
{
    const FixturePage& fixture = GetParam();
    const std::string page = ReadFileBytes(kFixtures / fixture.page);
    const std::string address = fixture.pageAddress;
    const std::string path = address.substr(address.find('/', 8));
    EXPECT_EQ(CanonicalAddress(page), address);
    EXPECT_EQ(AnotherPostingsPage(page, path), "");
    // Two paths that must be refused: the same kind with the last digit made 9
    // ("/jobdetail/12345/" gives "/jobdetail/12349/"), and the other kind of page.
    const std::string other = path.starts_with("/hw-") ? "/jobdetail/67890/" : "/hw-jobdetail/12345/";
    for (const std::string& asked : {path.substr(0, path.size() - 2) + "9/", other})
        EXPECT_EQ(AnotherPostingsPage(page, asked), "another posting's page: " + address) << asked;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FixturePageTest,
    ::testing::Values(FixturePage{"Ordinary", "detail_ordinary.html", "detail_ordinary.expected.tsv",
                                  "https://example.test/jobdetail/12345/", &ReadJobDetailPage},
                      FixturePage{"PublicEmploymentService", "detail_hw.html", "detail_hw.expected.tsv",
                                  "https://example.test/hw-jobdetail/67890/", &ReadHwJobDetailPage}),
    [](const ::testing::TestParamInfo<FixturePage>& param) { return std::string(param.param.name); });

// The result page: the reported total, then the cleaned paths in the order they are visited.
TEST(FixtureResultListTest, VisitsTheListedLinksUpToTheTotal)
{
    const SjisText resultLine = ResultLine(ReadFileBytes(kFixtures / "result_list.html"));
    // tokens views resultLine, which must stay alive while the readers use it.
    const SjisView tokens = resultLine;
    std::ifstream in(kFixtures / "result_list.expected.txt", std::ios::binary);
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    // The first line is the total and the rest are paths in visiting order.
    ASSERT_GE(expected.size(), 2u);

    const std::atomic<bool> stop{false};
    const int total = ReadListTotal(tokens, stop);
    EXPECT_EQ(std::to_string(total), expected[0]);

    int listDone = 0;
    std::vector<std::string> visited;
    // The callback counts its own visits in listDone and returns true to go on. The service flag
    // must be set exactly for paths starting "/hw-jobd".
    WalkResultLinks(tokens, listDone, total, stop, [&](const DetailLink& link) {
        EXPECT_EQ(link.service, link.path.starts_with("/hw-jobd")) << link.path;
        visited.push_back(link.path);
        ++listDone;
        return true;
    });
    EXPECT_EQ(visited, std::vector<std::string>(expected.begin() + 1, expected.end()));
}

} // namespace
} // namespace tovaro
