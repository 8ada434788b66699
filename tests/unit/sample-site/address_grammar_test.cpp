#include "tools/sample-site/address_grammar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "site_fixture.h"

namespace tovaro::sample_site {
namespace {

TEST_F(SampleSiteTest, EveryAddressTheDatabaseGivesAnswersASearchPage)
{
    const SiteModel model = Model();
    const std::vector<std::string> areas{"hokkaido/jlist/hokkaido/", "kanto/jlist/tokyo/",
                                         "kanto/jlist/tokyo/shinjuku/", "kanto/jlist/tokyo/minato/", ""};
    const std::vector<std::string> options{"",
                                           "btp1/",
                                           "btp1-btp3-btp4-btp5-btp8-btp9-btp7/",
                                           "btp3-btp7/",
                                           "wrd%e6%9d%b1%e4%ba%ac/",
                                           "wrd%e3%82%ab%e3%83%95%e3%82%a7+%e5%ba%97%e5%93%a1/",
                                           "wrdA-Z.a_z!$'()*@09/",
                                           "srt2/",
                                           "srt6/",
                                           "srt7/",
                                           "srt8/",
                                           "srt9/",
                                           "btp4/wrd%e6%9d%b1/srt6/",
                                           "btp5-btp9/srt9/"};
    for (const auto& area : areas)
        for (const std::string job : {"food", "food-hall", "office"})
            for (const auto& option : options) {
                const std::string path = "/" + area + job + "/" + option;
                const Page page = model.Render(path, kBase);
                EXPECT_EQ(page.status, 200) << path;
                EXPECT_EQ(page.kind, PageKind::Search) << path;
            }
}

TEST_F(SampleSiteTest, UnknownSegmentsAnswerNotFound)
{
    const SiteModel model = Model();
    for (const std::string path : {
             "/",                                       // no job path
             "/cook/",                                  // unknown category
             "/kanto/jlist/tokyo/cook/",                // unknown category after an area
             "/kanto/jlist/osaka/food/",                // unknown prefecture
             "/hokkaido/jlist/tokyo/food/",             // region of another prefecture
             "/kanto/jlist/tokyo/sapporo/food/",        // unknown city
             "/hokkaido/jlist/hokkaido/shinjuku/food/", // city of another prefecture
             "/kanto/list/tokyo/food/",                 // not a result list
             "/kanto/jlist/tokyo/food",                 // no closing "/"
             "/food/btp2/",                             // unknown employment type
             "/food/btp3-btp1/",                        // types out of check-box order
             "/food/btp1-btp1/",                        // a type twice
             "/food/btp1-/",
             "/food/wrd/",          // empty free word
             "/food/wrd+/",         // blank free word
             "/food/wrd%E6%9D%B1/", // upper-case hexadecimal
             "/food/wrd%41/",       // a letter that is never encoded
             "/food/wrd%e6%9d/",    // not UTF-8
             "/food/wrd%e6%9/",     // cut escape
             "/food/srt1/",         // unknown sort order
             "/food/srt2/btp1/",    // options out of order
             "/food/srt2/srt6/",
             "/food/food/", // trailing unknown segment
             "/kanto/jlist/tokyo/shinjuku/food/extra/",
             "/jobdetail/12a/",
             "/jobdetail/",
             "/hw-jobdetail/1/2/",
         }) {
        const Page page = model.Render(path, kBase);
        EXPECT_EQ(page.status, 404) << path;
        EXPECT_EQ(page.kind, PageKind::NotFound) << path;
    }
}

// The model keeps its own copy of the address segments: a copy outlives the model it was taken from.
TEST_F(SampleSiteTest, ACopiedModelKnowsTheAddressesOnItsOwn)
{
    auto original = std::make_unique<SiteModel>(Model());
    const SiteModel copy = *original;
    original.reset();
    EXPECT_EQ(copy.Render("/kanto/jlist/tokyo/shinjuku/food/", kBase).kind, PageKind::Search);
    EXPECT_EQ(copy.Render("/kanto/jlist/tokyo/sapporo/food/", kBase).kind, PageKind::NotFound);
}

} // namespace
} // namespace tovaro::sample_site
