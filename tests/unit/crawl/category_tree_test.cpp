/*
 * Tests that BuildCategoryTree flattens coded categories into an indexed list with parents and
 * levels. They also check that ApplyNodeCheck keeps parent and child checks consistent.
 * BuildCategorySelection writes the checked state as comma-terminated node indexes, and
 * SelectedCategories reads such a string back into categories.
 */
#include "crawl/category_tree.h"

#include <gtest/gtest.h>

#include "sjis_literal.h"

namespace tovaro {
namespace {

using test::Sjis;

// 0 A [1 a1, 2 a2], 3 B [4 b1], 5 C
std::vector<CategoryNode> Tree()
{
    // Four-digit codes sit under their two-digit prefix, and node indexes follow the input order.
    return BuildCategoryTree({{"01", Sjis("A"), "a"},
                              {"0101", Sjis("a1"), "a-1"},
                              {"0102", Sjis("a2"), "a-2"},
                              {"02", Sjis("B"), "b"},
                              {"0201", Sjis("b1"), "b-1"},
                              {"03", Sjis("C"), "c"}});
}

// Applies each (node, checked) click in turn to fresh check state and returns the selection string
// built from it.
std::string Select(std::initializer_list<std::pair<int, bool>> clicks)
{
    const auto tree = Tree();
    std::vector<bool> checked(tree.size());
    for (const auto& [n, v] : clicks)
        ApplyNodeCheck(tree, checked, n, v);
    return BuildCategorySelection(tree, checked);
}

TEST(CategoryTree, FlatOrderAndParents)
{
    const auto tree = Tree();
    ASSERT_EQ(tree.size(), 6u);
    // The node text is the name with a leading space.
    EXPECT_EQ(tree[0].text, Sjis(" A"));
    EXPECT_EQ(tree[2].parent, 0);
    EXPECT_EQ(tree[2].level, 1);
    EXPECT_EQ(tree[4].parent, 3);
    // A child listed before its parent is dropped, leaving only the parent.
    EXPECT_EQ(BuildCategoryTree({{"0101", Sjis("orphan"), "o"}, {"01", Sjis("A"), "a"}}).size(), 1u);
}

TEST(CategoryTree, SelectionFollowsTheWindowsCheckRules)
{
    EXPECT_EQ(Select({{0, true}}), "0,"); // a parent stands for its sub-categories
    EXPECT_EQ(Select({{1, true}}), "1,");
    EXPECT_EQ(Select({{1, true}, {2, true}}), "0,");   // all siblings checked: the parent is checked
    EXPECT_EQ(Select({{0, true}, {2, false}}), "1,");  // unchecking one unchecks the parent
    EXPECT_EQ(Select({{5, true}, {4, true}}), "3,5,"); // ascending node order
    EXPECT_EQ(Select({{0, true}, {0, false}}), "");
}

TEST(CategoryTree, SelectedCategoriesSkipBadEntries)
{
    const auto tree = Tree();
    // The non-numeric, out-of-range, empty and negative entries are skipped, so only nodes 4 and 0
    // remain, in that order.
    const auto cats = SelectedCategories(tree, "4,x,99,,-1,0,");
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].node, 4);
    EXPECT_EQ(cats[0].parentText, Sjis(" B"));
    EXPECT_EQ(cats[0].code, "b-1");
    EXPECT_EQ(cats[1].level, 0);
}

} // namespace
} // namespace tovaro
