// The narrower searches of complete mode, against the generated reference database: the order of
// the splits (cities, sub-categories, employment types, sort orders) and the paths they give.

#include "crawl/search_split.h"

#include <gtest/gtest.h>

#include "common/sjis_text.h"

namespace tovaro {
namespace {

class SearchSplitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db_.OpenReferenceDatabase(TOVARO_GENERATED_APP_DIR)); }

    // The user's search over 青森県 (list position 1) and the top-level category 飲食・フード.
    SearchScope Aomori() const
    {
        SearchSnapshot snapshot;
        SearchSnapshot::Place place{1, Utf8ToSjis("青森県")};
        SearchSnapshot::Category food{0, Utf8ToSjis("飲食・フード"), 0, {}, "food"};
        return UserScope(snapshot, place, food, "tohoku/jlist/aomori/");
    }

    ReferenceDatabase db_;
};

TEST_F(SearchSplitTest, SplitsByCityThenSubCategoryThenTypeThenSortOrder)
{
    SplitSource source(db_);
    const SearchScope prefecture = Aomori();
    EXPECT_EQ(ScopePath(prefecture), "tohoku/jlist/aomori/food/");

    const auto cities = SplitScope(prefecture, source);
    ASSERT_EQ(cities.size(), 40u);
    EXPECT_EQ(ScopePath(cities[0]), "tohoku/jlist/aomori/aomori/food/");

    const auto subs = SplitScope(cities[0], source);
    ASSERT_EQ(subs.size(), 10u);
    EXPECT_EQ(ScopePath(subs[0]), "tohoku/jlist/aomori/aomori/food-hall/");

    const auto types = SplitScope(subs[0], source);
    ASSERT_EQ(types.size(), 7u) << "no type chosen: each of the seven";
    EXPECT_EQ(ScopePath(types[6]), "tohoku/jlist/aomori/aomori/food-hall/btp7/");

    const auto sorts = SplitScope(types[0], source);
    ASSERT_EQ(sorts.size(), 5u) << "the other five sort orders";
    EXPECT_EQ(ScopePath(sorts[0]), "tohoku/jlist/aomori/aomori/food-hall/btp1/srt2/");
    EXPECT_TRUE(SplitScope(sorts[0], source).empty()) << "nothing left to split by";
}

TEST_F(SearchSplitTest, ChosenTypesSortAndWordCarryOver)
{
    SplitSource source(db_);
    SearchScope scope = Aomori();
    scope.prefecturePlace = -1; // a city the user chose
    scope.areaPath = "tohoku/jlist/aomori/hirosaki/";
    scope.categoryNode = -1; // a sub-category the user chose
    scope.jobCode = "food-cafe";
    scope.employmentTypes[1] = scope.employmentTypes[3] = true;
    scope.freeWord = Utf8ToSjis("駅近");
    scope.sortOrder = 2;
    const auto types = SplitScope(scope, source);
    ASSERT_EQ(types.size(), 2u) << "each chosen type on its own";
    EXPECT_EQ(ScopePath(types[1]), "tohoku/jlist/aomori/hirosaki/food-cafe/btp5/wrd%e9%a7%85%e8%bf%91/srt6/");
    SearchScope one = types[0];
    const auto sorts = SplitScope(one, source);
    ASSERT_EQ(sorts.size(), 5u);
    EXPECT_EQ(ScopePath(sorts[0]), "tohoku/jlist/aomori/hirosaki/food-cafe/btp3/wrd%e9%a7%85%e8%bf%91/");
}

} // namespace
} // namespace tovaro
