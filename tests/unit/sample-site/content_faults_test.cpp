/*
 * Tests the content faults a detail page can carry: a redesign the readers cannot read, renamed
 * fields, characters with no code page 932 form, and markup inside text. DecideContentFaults picks
 * the faults for a path from a seed and the ContentSwitches rates. The fixture builds a SiteModel
 * for given switches, and Render gives a Page holding the body and the row it should yield.
 * ReadPage feeds the body to the program's own detail readers. Each test compares what the readers
 * take against the page's row and against the truth line TruthLine writes for it.
 */
#include "tools/sample-site/content_faults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/sjis_text.h"
#include "common/text_helpers.h"
#include "extract/hw_job_detail.h"
#include "extract/job_detail.h"
#include "site_fixture.h"
#include "tools/sample-site/ground_truth.h"

namespace tovaro::sample_site {
namespace {

// What the program's readers take from a detail page, each value as the CSV writer passes it on,
// back in UTF-8.
Utf8Row ReadPage(const Page& page)
{
    // The stop flag is never raised, so the readers always run through the whole body.
    const std::atomic<bool> stop{false};
    JobRecord job;
    // HwDetail pages go to the service-page reader and every other kind goes to the ordinary one,
    // as the program dispatches them.
    if (page.kind == PageKind::HwDetail)
        ReadHwJobDetailPage(page.body, job, stop);
    else
        ReadJobDetailPage(page.body, job, stop);
    Utf8Row row;
    for (std::size_t c = 0; c < kJobColumnCount; ++c)
        row.fields[c] = SjisToUtf8(WrittenValue(job.fields[c]));
    return row;
}

class ContentFaultsTest : public SampleSiteTest {
protected:
    // Seed 3 and 4 KB pages are fixed, so two models built in one test differ only in their
    // content switches; catalog_ comes from SampleSiteTest.
    SiteModel With(const ContentSwitches& content) const
    {
        SiteOptions options;
        options.seed = 3;
        options.pageKb = 4;
        options.content = content;
        return SiteModel(catalog_, options);
    }
};

// Two ordinary and two service detail paths that share the same two IDs, so both readers are
// exercised on the same postings.
const char* const kPaths[] = {"/jobdetail/40123456/", "/jobdetail/51234567/", "/hw-jobdetail/40123456/",
                              "/hw-jobdetail/51234567/"};

// Pointers to members let a single loop check all three rates, each with its own switch and its
// own flag in ContentFaults.
TEST(SampleSiteContentFaults, RatesPickAShareOfPathsTheSameEveryTime)
{
    const struct {
        const char* name;
        double ContentSwitches::*rate;
        bool ContentFaults::*picked;
        // clang-format off
    } cases[] = {
        {"unmarked", &ContentSwitches::unmarkedRate, &ContentFaults::unmarked},
        {"odd chars", &ContentSwitches::oddCharsRate, &ContentFaults::oddChars},
        {"markup", &ContentSwitches::markupRate, &ContentFaults::markup},
    };
    // clang-format on
    for (const auto& c : cases) {
        // At rates 0 and 1 the count must be exactly 0 or 200. At 0.3 it must fall between 30 and
        // 90, a wide band around the expected 60 of 200.
        for (const double rate : {0.0, 0.3, 1.0}) {
            ContentSwitches switches;
            switches.*c.rate = rate;
            int picked = 0;
            for (int i = 0; i < 200; ++i) {
                const std::string path = "/jobdetail/" + std::to_string(30000000 + i) + "/";
                const ContentFaults faults = DecideContentFaults(5, path, switches);
                picked += faults.*c.picked;
                // Deciding twice with the same seed and path gives the same answer, so the choice
                // depends only on seed and path, not on call order.
                EXPECT_EQ(faults.*c.picked, DecideContentFaults(5, path, switches).*c.picked) << c.name << path;
                // The other two rates are zero, so only the flag under test may be set; the sum of
                // the three flags must equal that one flag.
                EXPECT_EQ(faults.unmarked + faults.oddChars + faults.markup, faults.*c.picked) << c.name;
            }
            if (rate == 0.3) {
                EXPECT_GT(picked, 30) << c.name;
                EXPECT_LT(picked, 90) << c.name;
            } else {
                // 0.0*200 and 1.0*200 are exact in double, so an exact comparison against the int
                // count is sound.
                EXPECT_EQ(picked, rate * 200) << c.name;
            }
        }
    }
}

// An unmarked page is still the posting's page, but the real readers take nothing from it (from a
// service page only their mark in 応募先), and the truth says so.
TEST_F(ContentFaultsTest, UnmarkedPageGivesTheReadersNothing)
{
    ContentSwitches unmarked;
    unmarked.unmarkedRate = 1;
    // Same seed for both, so the only difference between before and after is the redesign.
    const SiteModel plain = With({}), redesigned = With(unmarked);
    for (const char* path : kPaths) {
        const Page before = plain.Render(path, kBase);
        const Page after = redesigned.Render(path, kBase);
        ASSERT_EQ(after.status, 200) << path;
        EXPECT_TRUE(after.unmarked) << path;
        const bool service = after.kind == PageKind::HwDetail;
        Utf8Row nothing;
        // On service pages the truth still holds the ApplyTo mark, so the expected empty row gets
        // that one value.
        if (service)
            nothing[Col::ApplyTo] = "（ハローワーク求人）";
        EXPECT_EQ(ReadPage(after), nothing) << path;
        int taken = 0;
        for (const auto& field : ReadPage(before).fields)
            taken += !field.empty();
        // At least 10 columns (service) or 20 (ordinary) are read from the plain page, so the
        // empty result after the redesign is due to the redesign alone.
        EXPECT_GE(taken, service ? 10 : 20) << path << ": the same page before the redesign is read";
        // The content is all there, under other names.
        EXPECT_NE(after.body.find(before.row[Col::JobNo]), std::string::npos) << path;
        // None of the class names, headings or data keys the readers look for may survive the
        // redesign.
        for (const char* marker :
             {"_scaleContainer_", "_isSelected_", "_text_o0lxj_27", "<h4", "住所</p>", "\\\"jobId\\\"",
              "\\\"companyName\\\"", "\\\"entryManager\\\"", "<h1 class=\"_jobTitle_i9j0", "_jobNo_", "_infoLabel_",
              "_infoValue_", "_contentText"})
            EXPECT_EQ(after.body.find(marker), std::string::npos) << path << " " << marker;

        // The truth row of an unmarked page is the empty row plus its own URL in the PageUrl
        // column.
        Utf8Row expected = nothing;
        expected[Col::PageUrl] = kBase + path;
        EXPECT_EQ(after.row, expected) << path;
        const std::string line = TruthLine(after, Fault::None, kBase, after.body.size());
        EXPECT_NE(line.find("\"fault\":\"unmarked\""), std::string::npos) << line;
        // Builds the expected line from the truth of the plain page under Fail and swaps the fault
        // name; 6 is the length of "fail" with its quotes. An unmarked page's truth must equal
        // that of a page that never arrived.
        std::string notArrived = TruthLine(before, Fault::Fail, kBase);
        notArrived.replace(notArrived.find("\"fail\""), 6, "\"unmarked\"");
        EXPECT_EQ(line, notArrived) << "the row of a page that did not arrive";
        // A request fault still wins: an unmarked page served under Stall is recorded as stall.
        EXPECT_NE(TruthLine(after, Fault::Stall, kBase).find("\"fault\":\"stall\""), std::string::npos);
    }
}

// A renamed field leaves exactly its column empty, in what the readers take and in the truth.
TEST_F(ContentFaultsTest, RenamedFieldEmptiesExactlyItsColumn)
{
    // Postings whose every renameable column is filled: the fax only some ordinary postings have.
    const SiteModel plain = With({});
    // One service path, plus the first two ordinary paths from ID 40000000 up whose plain row has
    // a fax. This way every renameable column is filled somewhere before the rename.
    std::vector<std::string> paths{"/hw-jobdetail/40123456/"};
    for (int id = 40000000; paths.size() < 3; ++id) {
        const std::string path = "/jobdetail/" + std::to_string(id) + "/";
        if (!plain.Render(path, kBase).row[Col::CompanyFax].empty())
            paths.push_back(path);
    }
    for (const auto& field : kRenameableFields) {
        ContentSwitches switches;
        switches.renamedFields = {std::string(field.name)};
        const SiteModel renamed = With(switches);
        for (const auto& path : paths) {
            const Page before = plain.Render(path, kBase), after = renamed.Render(path, kBase);
            const Utf8Row read = ReadPage(after), readBefore = ReadPage(before);
            const bool service = after.kind == PageKind::HwDetail;
            const std::string where = std::string(field.name) + " " + path;
            // The column must have been read before the rename, except the fax on a service page;
            // otherwise its emptiness afterwards would prove nothing.
            EXPECT_TRUE((service && field.column == Col::CompanyFax) || !readBefore[field.column].empty()) << where;
            for (std::size_t c = 0; c < kJobColumnCount; ++c) {
                const bool itsColumn = c == static_cast<std::size_t>(field.column);
                // Only the renamed column empties, both in what the readers take and in the truth
                // row; every other column keeps its plain value.
                EXPECT_EQ(read.fields[c], itsColumn ? std::string() : readBefore.fields[c]) << where << " column " << c;
                EXPECT_EQ(after.row.fields[c], itsColumn ? std::string() : before.row.fields[c])
                    << where << " column " << c;
            }
            // A rename is not a redesign: the page is not unmarked and its truth fault is none.
            EXPECT_FALSE(after.unmarked) << where;
            EXPECT_NE(TruthLine(after, Fault::None, kBase).find("\"fault\":\"none\""), std::string::npos) << where;
        }
    }
}

// Characters without a code page 932 form come out as "?" in the row, as the readers and the CSV
// give them, and stand as themselves in the truth's UTF-8 row.
TEST_F(ContentFaultsTest, OddCharactersAreQuestionMarksInTheRowAndThemselvesInUtf8)
{
    ContentSwitches odd;
    odd.oddCharsRate = 1;
    const SiteModel plain = With({}), model = With(odd);
    for (const char* path : kPaths) {
        const Page before = plain.Render(path, kBase), page = model.Render(path, kBase);
        // With oddCharsRate 1 every page carries a separate UTF-8 row, since the row alone cannot
        // hold the odd characters.
        ASSERT_TRUE(page.utf8Row) << path;
        const Utf8Row read = ReadPage(page);
        // The readers give the row; the row is the UTF-8 one through the CSV's conversion.
        for (const Col col : {Col::CompanyName, Col::JobContent}) {
            EXPECT_EQ(read[col], page.row[col]) << path << " column " << static_cast<int>(col);
            // The row is exactly the UTF-8 row after a round trip through code page 932, the
            // conversion the CSV applies.
            EXPECT_EQ(SjisToUtf8(Utf8ToSjis((*page.utf8Row)[col])), page.row[col]) << path;
        }
        const std::string& company = (*page.utf8Row)[Col::CompanyName];
        // The company name gains "・Café丂". "・" has a code page 932 form, while "é" and "丂" each
        // become one "?" in the row.
        EXPECT_EQ(company, before.row[Col::CompanyName] + "・Café丂") << path;
        EXPECT_EQ(page.row[Col::CompanyName], before.row[Col::CompanyName] + "・Caf??") << path;
        // The job content begins with an emoji, which turns into a single "?" in front of the
        // plain content.
        EXPECT_EQ((*page.utf8Row)[Col::JobContent].rfind("😀", 0), 0u) << path;
        EXPECT_EQ(page.row[Col::JobContent], "?" + before.row[Col::JobContent]) << path;
        // Every other column equals the plain page, and its UTF-8 value equals its row value, so
        // only these two columns carry odd characters.
        for (std::size_t c = 0; c < kJobColumnCount; ++c)
            if (c != static_cast<std::size_t>(Col::CompanyName) && c != static_cast<std::size_t>(Col::JobContent)) {
                EXPECT_EQ(page.row.fields[c], before.row.fields[c]) << path << " column " << c;
                EXPECT_EQ(page.utf8Row->fields[c], page.row.fields[c]) << path << " column " << c;
            }
        // None of the three has a form in the program's conversion either.
        for (const char* c : {"é", "丂", "😀"})
            EXPECT_EQ(Utf8ToSjis(c).Bytes(), "?") << c;

        // The truth line gains a "utf8" array holding the characters as they are, placed before
        // "row". A failed fetch writes no utf8 at all because no content arrived.
        const std::string line = TruthLine(page, Fault::None, kBase);
        EXPECT_NE(line.find(",\"utf8\":[\""), std::string::npos) << line;
        EXPECT_LT(line.find("・Café丂"), line.find(",\"row\":")) << line;
        EXPECT_EQ(TruthLine(page, Fault::Fail, kBase).find("utf8"), std::string::npos) << "nothing arrived";
    }
}

// Markup in the company name and the job title is escaped in the HTML and in the page data, never
// served as markup, and the truth holds it literally.
TEST_F(ContentFaultsTest, MarkupIsEscapedInThePageAndLiteralInTheTruth)
{
    ContentSwitches markup;
    markup.markupRate = 1;
    const SiteModel plain = With({}), model = With(markup);
    const Page before = plain.Render("/jobdetail/40123456/", kBase);
    const Page page = model.Render("/jobdetail/40123456/", kBase);
    // The page data is the body's last line; the HTML is everything before it, minus the newline
    // that separates them.
    const std::string data = LastLine(page.body);
    const std::string html = page.body.substr(0, page.body.size() - data.size() - 1);
    // In the HTML the markup appears only as entities.
    for (const char* escaped :
         {"&lt;script&gt;alert(1)&lt;/script&gt;", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"})
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    for (const char* escaped : {"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e",
                                "\\\\\\\"\\u003e\\u003cimg src=x onerror=alert(1)\\u003e\\\""})
        EXPECT_NE(data.find(escaped), std::string::npos) << escaped;
    // No raw tag is anywhere in the body, so nothing injected is served as markup.
    for (const char* raw : {"<script>alert", "<img"})
        EXPECT_EQ(page.body.find(raw), std::string::npos) << raw;

    // The company markup goes right after the leading "株式会社"; substr drops that prefix's bytes
    // from the plain name. The job content gets its markup appended at the end.
    EXPECT_EQ(page.row[Col::CompanyName], "株式会社<script>alert(1)</script>" +
                                              before.row[Col::CompanyName].substr(std::string("株式会社").size()));
    EXPECT_EQ(page.row[Col::JobContent], before.row[Col::JobContent] + "\"><img src=x onerror=alert(1)>");
    // The reader undoes the escaping and takes the company name literally, just as the row holds
    // it.
    EXPECT_EQ(ReadPage(page)[Col::CompanyName], page.row[Col::CompanyName]);
    const std::string line = TruthLine(page, Fault::None, kBase);
    // The truth holds the markup as written, with only the JSON escape for the quote.
    EXPECT_NE(line.find("\\\"><img src=x onerror=alert(1)>\""), std::string::npos) << line;

    // Service pages carry none.
    EXPECT_EQ(model.Render("/hw-jobdetail/40123456/", kBase).body, plain.Render("/hw-jobdetail/40123456/", kBase).body);
}

} // namespace
} // namespace tovaro::sample_site
