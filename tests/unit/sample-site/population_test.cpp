// The population model: a search's total is the number of postings it matches, its page lists the
// first of them in its sort order, and narrower searches partition what a wider one matches.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "site_fixture.h"
#include "tools/sample-site/command_line.h"

namespace tovaro::sample_site {
namespace {

// The links a search page matched, as a set, or an empty set when the page carries no match list,
// so callers can compare and count either way.
std::set<std::string> Matches(const Page& page)
{
    return page.search.matches ? std::set<std::string>(page.search.matches->begin(), page.search.matches->end())
                               : std::set<std::string>{};
}

TEST_F(SampleSiteTest, PopulationPageListsTheFirstMatchesInItsSortOrder)
{
    // The assertion below relies on seed 4 giving the Tokyo food search more than five matches;
    // perPage 5 sets how many links a page visits.
    SiteOptions options;
    options.seed = 4;
    options.pageKb = 4;
    options.perPage = 5;
    const SiteModel model(catalog_, options);
    // A set drops equal visit lists, so its final size counts the distinct first pages the six
    // sort orders gave.
    std::set<std::vector<std::string>> firstPages;
    // The empty segment is the default order; the other five are sort options appended after the
    // category.
    for (const std::string sort : {"", "srt2/", "srt6/", "srt7/", "srt8/", "srt9/"}) {
        const Page page = model.Render("/kanto/jlist/tokyo/food/" + sort, kBase);
        ASSERT_TRUE(page.search.matches);
        // The total is the match count itself: a search matching 23 postings reports 23.
        EXPECT_EQ(page.search.total, static_cast<long long>(page.search.matches->size()));
        // With five per page, a total above five makes the page a strict cut of the matches, so
        // the checks below test the cut rather than the whole list.
        ASSERT_GT(page.search.total, 5) << "the seed should give a search larger than its page";
        EXPECT_EQ(page.search.visits.size(), 5u);
        // The last line writes perPage with escaped quotes because the data sits inside a string
        // there.
        EXPECT_NE(LastLine(page.body).find("\\\"perPage\\\",5,"), std::string::npos);
        for (const auto& link : page.search.visits)
            EXPECT_TRUE(Matches(page).count(link)) << link;
        firstPages.insert(page.search.visits);
    }
    EXPECT_EQ(firstPages.size(), 6u) << "each sort order lists a first page of its own";
}

// The narrower searches a prefecture, a category and a set of types split into match disjoint
// (places, sub-categories) or overlapping (types) parts whose union is what the wider one matches.
TEST_F(SampleSiteTest, NarrowerSearchesCoverWhatTheWiderOneMatches)
{
    // Seed 4 with the population model on.
    const SiteModel model = Model(4, true);
    struct Case {
        std::string wide;
        std::vector<std::string> narrow;
        bool disjoint;
    };
    // The cases split a prefecture into its two cities, a category into its only sub-category, a
    // pair of types into each type alone, and the whole site into its two prefectures.
    const std::vector<Case> cases{
        {"/kanto/jlist/tokyo/food/", {"/kanto/jlist/tokyo/shinjuku/food/", "/kanto/jlist/tokyo/minato/food/"}, true},
        {"/kanto/jlist/tokyo/food/", {"/kanto/jlist/tokyo/food-hall/"}, true},
        {"/kanto/jlist/tokyo/food/btp1-btp3/",
         {"/kanto/jlist/tokyo/food/btp1/", "/kanto/jlist/tokyo/food/btp3/"},
         false},
        {"/food/", {"/hokkaido/jlist/hokkaido/food/", "/kanto/jlist/tokyo/food/"}, true},
    };
    for (const auto& c : cases) {
        const std::set<std::string> wide = Matches(model.Render(c.wide, kBase));
        std::set<std::string> joined;
        std::size_t sum = 0;
        for (const auto& path : c.narrow) {
            const auto part = Matches(model.Render(path, kBase));
            sum += part.size();
            joined.insert(part.begin(), part.end());
        }
        EXPECT_EQ(joined, wide) << c.wide;
        // An equal union plus a size sum equal to the union's size means no link sits in two
        // parts: parts of 7 and 5 with a 12-link union share nothing, while 7 and 6 would share
        // one.
        if (c.disjoint) {
            EXPECT_EQ(sum, wide.size()) << c.wide;
        }
    }
    // A free word narrows the search, so its total must fall below the same search without it.
    const Page worded = model.Render("/kanto/jlist/tokyo/food/wrd%e6%9d%b1/", kBase);
    EXPECT_LT(worded.search.total, model.Render("/kanto/jlist/tokyo/food/", kBase).search.total);
}

// Each option tied to drawn result pages switches population off; --per-page alone keeps it on.
TEST(SampleSiteCommandLine, DrawnPageOptionsLeaveThePopulation)
{
    for (const std::vector<const char*>& args :
         std::vector<std::vector<const char*>>{{"site", "--drawn-pages"},
                                               {"site", "--max-postings", "8"},
                                               {"site", "--pages-total", "3"},
                                               {"site", "--shared-postings", "0.5"},
                                               {"site", "--new-postings", "2"}}) {
        // The arguments go in like main's argc and argv, with "site" in the program-name slot.
        const auto line = ParseCommandLine(static_cast<int>(args.size()), args.data());
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->site.population) << args[1];
    }
    const std::vector<const char*> args{"site", "--per-page", "12"};
    const auto line = ParseCommandLine(static_cast<int>(args.size()), args.data());
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->site.population);
    EXPECT_EQ(line->site.perPage, 12);
}

} // namespace
} // namespace tovaro::sample_site
