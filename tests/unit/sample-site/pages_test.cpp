/*
 * Tests the pages SiteModel renders and the truth each one carries. Render takes a path and a base
 * URL and returns a Page with the body, the row the detail readers should produce, and a result
 * page's total, listed links and visits. The seed and the SiteOptions alone decide what is
 * rendered, so the same model gives the same page on every call. Padding and broken bytes may
 * change the body, but the row stays the same.
 */
#include "tools/sample-site/site_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "site_fixture.h"

namespace tovaro::sample_site {
namespace {

TEST_F(SampleSiteTest, SameSeedGivesSamePagesAndAnotherSeedOthers)
{
    // Two models with seed 7 must agree on body, row and visits; seed 8 must give a different body
    // for every path.
    const SiteModel first = Model(7), again = Model(7), other = Model(8);
    for (const std::string path :
         {"/kanto/jlist/tokyo/food/", "/food/srt2/", "/jobdetail/12345678/", "/hw-jobdetail/12345678/"}) {
        const Page a = first.Render(path, kBase), b = again.Render(path, kBase), c = other.Render(path, kBase);
        EXPECT_EQ(a.body, b.body) << path;
        EXPECT_EQ(a.row, b.row) << path;
        EXPECT_EQ(a.search.visits, b.search.visits) << path;
        EXPECT_NE(a.body, c.body) << path;
    }
    // A query does not change the page, and the path names it.
    EXPECT_EQ(first.Render("/food/?page=2", kBase).body, first.Render("/food/", kBase).body);
}

// The result page's last line carries the total and every counted link; the truth visits
// the links in page order, cut at the total.
TEST_F(SampleSiteTest, ResultLineCarriesTheTotalAndTheLinksAReaderVisits)
{
    const SiteModel model = Model(3);
    int cutByTotal = 0;
    // Three job categories times eight sort suffixes give 24 result pages, enough to meet both
    // capped and uncapped visits.
    for (const std::string job : {"food", "food-hall", "office"})
        for (const std::string sort : {"", "srt2/", "srt6/", "srt7/", "srt8/", "srt9/", "btp1/", "btp3/"}) {
            const std::string path = "/kanto/jlist/tokyo/" + job + "/" + sort;
            const Page page = model.Render(path, kBase);
            const std::string line = LastLine(page.body);
            // The quotes are backslash-escaped because the last line carries the JSON data inside
            // a string.
            EXPECT_NE(line.find("\\\"totalCount\\\"," + std::to_string(page.search.total) + ","), std::string::npos)
                << path;
            // Each link is searched for from just past the previous one, so the listed links must
            // appear in the line in order.
            std::size_t from = 0;
            for (const auto& link : page.search.listed) {
                const std::size_t at = line.find("\\\"" + link + "\\\"", from);
                ASSERT_NE(at, std::string::npos) << path << " " << link;
                from = at + 1;
            }
            // A total below 1 counts as 0, and visits are the first min(total, listed) links; a
            // total of 5 with 8 links listed gives 5 visits.
            const auto expected = std::min<std::size_t>(page.search.total < 1 ? 0 : page.search.total,
                                                        page.search.listed.size());
            ASSERT_EQ(page.search.visits.size(), expected) << path;
            EXPECT_TRUE(std::equal(page.search.visits.begin(), page.search.visits.end(), page.search.listed.begin()));
            cutByTotal += page.search.visits.size() < page.search.listed.size();
        }
    // The set of cases the seed happens to give should include pages that cap the visits.
    EXPECT_GT(cutByTotal, 0);
}

// With pagesTotal 2 and maxPostings 3, every result page reports a total of 2, lists at most 3
// links and yields at most 2 visits.
TEST_F(SampleSiteTest, ReportedTotalAndPostingCountFollowTheOptions)
{
    SiteOptions options;
    options.pagesTotal = 2;
    options.maxPostings = 3;
    options.population = false;
    const SiteModel model(catalog_, options);
    for (const std::string path : {"/food/", "/office/", "/kanto/jlist/tokyo/food/", "/food/srt2/"}) {
        const Page page = model.Render(path, kBase);
        EXPECT_EQ(page.search.total, 2) << path;
        EXPECT_LE(page.search.listed.size(), 3u) << path;
        EXPECT_EQ(page.search.visits.size(), std::min<std::size_t>(2, page.search.listed.size())) << path;
    }
}

TEST_F(SampleSiteTest, DetailPagesCarryTheirMarkersAndATruthRow)
{
    const SiteModel model = Model(5);
    // The ordinary page must carry every HTML marker and every data key the ordinary reader looks
    // for. Its row has its URL, an empty area and category, and a company name starting with
    // "株式会社".
    const Page ordinary = model.Render("/jobdetail/40123456/", kBase);
    ASSERT_EQ(ordinary.status, 200);
    for (const char* marker : {"<h4 class=\"_heading_z5a6\">勤務地</h4>", "住所</p>", "_scaleContainer_",
                               "_dotWrapper_", "_title_", "_text_o0lxj_27", "求人の特徴</h4>"})
        EXPECT_NE(ordinary.body.find(marker), std::string::npos) << marker;
    const std::string data = LastLine(ordinary.body);
    for (const char* key : {"\\\"jobId\\\"", "\\\"propertyId\\\"", "\\\"salaryText\\\"", "\\\"timeText\\\"",
                            "\\\"companyName\\\"", "\\\"tel\\\"", "\\\"fax\\\"", "\\\"entryManager\\\""})
        EXPECT_NE(data.find(key), std::string::npos) << key;
    EXPECT_EQ(ordinary.row[Col::PageUrl], kBase + "/jobdetail/40123456/");
    EXPECT_TRUE(ordinary.row[Col::Area].empty());
    EXPECT_TRUE(ordinary.row[Col::Category].empty());
    EXPECT_EQ(ordinary.row[Col::CompanyName].rfind("株式会社", 0), 0u);

    // The service page carries the markers of the service reader and the ApplyTo mark, and its
    // company name starts with "（株）".
    const Page service = model.Render("/hw-jobdetail/40123456/", kBase);
    ASSERT_EQ(service.status, 200);
    for (const char* marker : {"<h1 ", "_jobNo_", "_infoLabel_", "_infoValue_", "_contentText", "所在地</h4>"})
        EXPECT_NE(service.body.find(marker), std::string::npos) << marker;
    EXPECT_EQ(service.row[Col::ApplyTo], "（ハローワーク求人）");
    EXPECT_EQ(service.row[Col::CompanyName].rfind("（株）", 0), 0u);
}

TEST_F(SampleSiteTest, PaddingAndBrokenBytesLeaveTheTruthAlone)
{
    SiteOptions plain;
    plain.pageKb = 4;
    SiteOptions broken = plain;
    broken.badUtf8 = true;
    const SiteModel a(catalog_, plain), b(catalog_, broken);
    const Page normal = a.Render("/jobdetail/40123456/", kBase);
    // The third argument asks for a body of at least 1 MiB. The row must not change, because
    // padding adds no content.
    const Page big = a.Render("/jobdetail/40123456/", kBase, 1u << 20);
    const Page bad = b.Render("/jobdetail/40123456/", kBase);
    EXPECT_GE(big.body.size(), 1u << 20);
    EXPECT_EQ(big.row, normal.row);
    // badUtf8 puts a NUL byte in the body, yet the row is the same as on the plain page.
    EXPECT_NE(bad.body.find('\0'), std::string::npos);
    EXPECT_EQ(bad.row, normal.row);
    // A body cut at the cut offset ends inside the head, before any marker.
    EXPECT_EQ(normal.body.substr(0, normal.cutAt).find("</head>"), std::string::npos);
    // cutAt is positive and lies before "</head>", so cutting the body there leaves no marker a
    // reader could find.
    EXPECT_GT(normal.cutAt, 0u);
}

} // namespace
} // namespace tovaro::sample_site
