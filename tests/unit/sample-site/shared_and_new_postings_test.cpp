// --shared-postings, --new-postings and --repeated-postings: what the result pages list and what their truth says a
// reader visits, page by page against the same pages without the switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "site_fixture.h"

namespace tovaro::sample_site {
namespace {

// Every search path of the fixture's catalog in a few variants: 45 result pages.
std::vector<std::string> SearchPaths()
{
    std::vector<std::string> paths;
    for (const std::string place : {"", "kanto/jlist/tokyo/", "kanto/jlist/tokyo/shinjuku/",
                                    "kanto/jlist/tokyo/minato/", "hokkaido/jlist/hokkaido/"})
        for (const std::string job : {"food/", "food-hall/", "office/"})
            for (const std::string option : {"", "srt2/", "btp1-btp3/"})
                paths.push_back("/" + place + job + option);
    return paths;
}

// The page's data line carries its total and every listed link in order: the truth is what a reader
// finds on the page.
void ExpectLineMatchesTruth(const Page& page)
{
    ASSERT_EQ(page.kind, PageKind::Search) << page.path;
    const std::string line = LastLine(page.body);
    EXPECT_NE(line.find("\\\"totalCount\\\"," + std::to_string(page.search.total) + ","), std::string::npos)
        << page.path;
    std::size_t from = 0;
    for (const auto& link : page.search.listed) {
        const std::size_t at = line.find("\\\"" + link + "\\\"", from);
        ASSERT_NE(at, std::string::npos) << page.path << " " << link;
        from = at + 1;
    }
    const auto cut = std::min<std::size_t>(page.search.total < 1 ? 0 : page.search.total, page.search.listed.size());
    EXPECT_EQ(page.search.visits,
              std::vector<std::string>(page.search.listed.begin(), page.search.listed.begin() + cut))
        << page.path;
}

class SharedAndNewPostingsTest : public SampleSiteTest {
protected:
    Page Render(const std::string& path, double share = 0, int added = 0, std::uint64_t seed = 1,
                std::optional<long long> total = std::nullopt, double repeated = 0) const
    {
        SiteOptions options;
        options.repeatedPostings = repeated;
        options.seed = seed;
        options.pageKb = 4;
        options.sharedPostings = share;
        options.newPostings = added;
        options.pagesTotal = total;
        options.population = false;
        return SiteModel(catalog_, options).Render(path, kBase);
    }

    // The links that every page lists with every counted link shared: the site's pool.
    std::set<std::string> Pool(std::uint64_t seed) const
    {
        std::set<std::string> pool;
        for (const auto& path : SearchPaths())
            for (const auto& link : Render(path, 1, 0, seed).search.listed)
                pool.insert(link);
        return pool;
    }
};

TEST_F(SharedAndNewPostingsTest, SharedPostingsComeFromOnePoolAndRepeatAcrossSearches)
{
    const std::set<std::string> pool = Pool(1);
    EXPECT_LE(pool.size(), 12u);
    EXPECT_GE(pool.size(), 8u) << "a pool too small to be drawn from";
    EXPECT_NE(Pool(2), pool) << "the pool follows the seed";
    const struct {
        double share;
        double fewest, most; // the share of listed links from the pool over all pages
    } cases[] = {{0, 0, 0}, {0.3, 0.15, 0.45}, {0.7, 0.55, 0.85}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("share " + std::to_string(c.share));
        std::size_t listed = 0, shared = 0;
        std::map<std::string, int> pagesVisiting;
        for (const auto& path : SearchPaths()) {
            const Page plain = Render(path), page = Render(path, c.share);
            ExpectLineMatchesTruth(page);
            ASSERT_EQ(page.search.listed.size(), plain.search.listed.size()) << path;
            EXPECT_EQ(page.search.total, plain.search.total) << path;
            EXPECT_EQ(std::set<std::string>(page.search.listed.begin(), page.search.listed.end()).size(),
                      page.search.listed.size())
                << path << ": a link listed twice";
            for (std::size_t i = 0; i < page.search.listed.size(); ++i) {
                const std::string& link = page.search.listed[i];
                if (pool.count(link))
                    ++shared;
                else // a link that is not shared is the one the page lists without the switch
                    EXPECT_EQ(link, plain.search.listed[i]) << path;
            }
            listed += page.search.listed.size();
            for (const auto& link : page.search.visits)
                ++pagesVisiting[link];
        }
        const double share = static_cast<double>(shared) / static_cast<double>(listed);
        EXPECT_GE(share, c.fewest);
        EXPECT_LE(share, c.most);
        const auto most = std::max_element(pagesVisiting.begin(), pagesVisiting.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(most->second >= 3, c.share > 0)
            << "searches meet the same posting several times, " << most->second << " the most";
    }
}

TEST_F(SharedAndNewPostingsTest, SharedPostingHasOnePageWhereverItIsListed)
{
    const Page a = Render("/food/", 1), b = Render("/kanto/jlist/tokyo/office/srt2/", 1);
    std::vector<std::string> both;
    for (const auto& link : a.search.listed)
        if (std::count(b.search.listed.begin(), b.search.listed.end(), link))
            both.push_back(link);
    ASSERT_FALSE(both.empty()) << "two pages of a shared site with nothing in common";
    for (const auto& link : both) {
        const Page first = Render(link, 1), second = Render(link);
        EXPECT_EQ(first.status, 200) << link;
        EXPECT_EQ(first.body, second.body) << link << ": the detail page does not depend on the switch";
    }
}

// With N new postings a page lists its earlier links in their order plus N fresh ones, reports a total
// N higher, and a reader visits exactly what it visited before plus the N new ones; a page that finds
// nothing stays as it was.
TEST_F(SharedAndNewPostingsTest, NewPostingsAddToTheVisitsAndNothingElse)
{
    const struct {
        int added;
        double share;
        std::optional<long long> total;
    } cases[] = {{1, 0, {}}, {2, 0, {}}, {5, 0, {}}, {2, 0.5, {}}, {3, 0, 2}, {2, 0, 0}};
    const std::set<std::string> pool = Pool(1);
    for (const auto& c : cases) {
        SCOPED_TRACE("new " + std::to_string(c.added) + " share " + std::to_string(c.share) + " total " +
                     (c.total ? std::to_string(*c.total) : "drawn"));
        int emptyPages = 0, cutPages = 0;
        for (const auto& path : SearchPaths()) {
            const Page before = Render(path, c.share, 0, 1, c.total),
                       after = Render(path, c.share, c.added, 1, c.total);
            ExpectLineMatchesTruth(after);
            if (before.search.listed.empty() && before.search.total == 0 && !c.total) {
                EXPECT_EQ(after.body, before.body) << path;
                ++emptyPages;
                continue;
            }
            EXPECT_EQ(after.search.total, before.search.total + c.added) << path;
            ASSERT_EQ(after.search.listed.size(), before.search.listed.size() + c.added) << path;
            std::vector<std::string> kept, fresh;
            for (const auto& link : after.search.listed)
                (std::count(before.search.listed.begin(), before.search.listed.end(), link) ? kept : fresh)
                    .push_back(link);
            EXPECT_EQ(kept, before.search.listed) << path << ": the earlier links in their order";
            ASSERT_EQ(fresh.size(), static_cast<std::size_t>(c.added)) << path;
            std::multiset<std::string> expected(before.search.visits.begin(), before.search.visits.end());
            expected.insert(fresh.begin(), fresh.end());
            EXPECT_EQ(std::multiset<std::string>(after.search.visits.begin(), after.search.visits.end()), expected)
                << path;
            for (const auto& link : fresh) {
                EXPECT_EQ(pool.count(link), 0u) << path << " " << link << ": a new posting is not a shared one";
                EXPECT_EQ(Render(link).status, 200) << link;
            }
            cutPages += before.search.visits.size() < before.search.listed.size();
        }
        if (!c.total) {
            EXPECT_GT(emptyPages, 0) << "the seed gives no page that finds nothing";
        }
        EXPECT_GT(cutPages, 0) << "the seed gives no page whose total cuts the visits";
    }
}

TEST_F(SharedAndNewPostingsTest, MoreNewPostingsKeepTheFewerOnes)
{
    for (const auto& path : SearchPaths()) {
        const auto fewer = Render(path, 0, 2).search.visits, more = Render(path, 0, 4).search.visits;
        for (const auto& link : fewer)
            EXPECT_EQ(std::count(more.begin(), more.end(), link), 1) << path << " " << link;
    }
}

// With postings repeated a page lists the same links in the same order, some of them a second time
// right after the next link (or last), under the same total; a reader visits the repeats too.
TEST_F(SharedAndNewPostingsTest, RepeatedPostingsComeAgainAfterTheNextLink)
{
    int repeats = 0;
    for (const double share : {0.3, 1.0}) {
        SCOPED_TRACE("share " + std::to_string(share));
        for (const auto& path : SearchPaths()) {
            const Page plain = Render(path, 0.5), page = Render(path, 0.5, 0, 1, std::nullopt, share);
            ExpectLineMatchesTruth(page);
            EXPECT_EQ(page.search.total, plain.search.total) << path;
            std::vector<std::string> firsts;
            std::vector<std::size_t> at;                             // where each first listing stands
            std::vector<std::pair<std::size_t, std::size_t>> copies; // (first listing, where the copy stands)
            const auto& listed = page.search.listed;
            for (std::size_t i = 0; i < listed.size(); ++i) {
                const auto k = static_cast<std::size_t>(std::find(firsts.begin(), firsts.end(), listed[i]) -
                                                        firsts.begin());
                if (k == firsts.size()) {
                    firsts.push_back(listed[i]);
                    at.push_back(i);
                } else {
                    copies.emplace_back(k, i);
                }
            }
            EXPECT_EQ(firsts, plain.search.listed) << path;
            for (const auto& [k, i] : copies) {
                ++repeats;
                if (k + 1 < at.size()) {
                    EXPECT_GT(i, at[k + 1]) << path << ": before the next link";
                }
                if (k + 2 < at.size()) {
                    EXPECT_LT(i, at[k + 2]) << path << ": not right after the next link";
                }
            }
            if (share == 1.0 && !plain.search.listed.empty()) {
                EXPECT_EQ(listed.size(), 2 * plain.search.listed.size()) << path;
            }
        }
    }
    EXPECT_GT(repeats, 0);
}

} // namespace
} // namespace tovaro::sample_site
