/*
 * Builds the flat category list from the reference rows, keeps the checked flags of its boxes
 * consistent, and turns those flags into the "i," selection text and that text back into snapshot
 * categories. Each top-level node is followed directly by its sub-categories; Children and the
 * parent links depend on that order, so the nodes must stay as BuildCategoryTree lays them out.
 * Checked flags are indexed by flat number.
 */
#include "crawl/category_tree.h"

#include <charconv>

#include "common/text_helpers.h"

namespace tovaro {

namespace {

bool IsTopLevelCode(const std::string& code)
{
    return code.size() == 2;
}

std::vector<int> Children(const std::vector<CategoryNode>& tree, int n)
{
    std::vector<int> children;
    // Sub-categories are found as the run of level-1 nodes straight after n; a level-1 n yields
    // none.
    for (std::size_t i = static_cast<std::size_t>(n) + 1; i < tree.size() && tree[i].level == 1; ++i)
        children.push_back(static_cast<int>(i));
    return tree[static_cast<std::size_t>(n)].level == 0 ? children : std::vector<int>{};
}

void PropagateCheckUp(const std::vector<CategoryNode>& tree, std::vector<bool>& checked, int n, bool value)
{
    const int parent = tree[static_cast<std::size_t>(n)].parent;
    if (parent < 0)
        return;
    // Checking reaches the parent only once every sibling is checked; unchecking always clears the
    // parent.
    if (value) {
        for (int sibling : Children(tree, parent))
            if (!checked[static_cast<std::size_t>(sibling)])
                return;
    }
    checked[static_cast<std::size_t>(parent)] = value;
    // The recursion stops at a top-level node, whose parent is -1.
    PropagateCheckUp(tree, checked, parent, value);
}

} // namespace

std::vector<CategoryNode> BuildCategoryTree(const std::vector<JobCategoryRow>& rows)
{
    std::vector<CategoryNode> tree;
    int parent = -1;
    for (const auto& row : rows) {
        CategoryNode node{Utf8ToSjis(" ") + row.jobName, 0, -1, row.jobAlpha};
        if (IsTopLevelCode(row.jobCode)) {
            parent = static_cast<int>(tree.size());
        } else {
            if (parent < 0)
                continue;
            node.level = 1;
            node.parent = parent;
        }
        tree.push_back(std::move(node));
    }
    return tree;
}

void ApplyNodeCheck(const std::vector<CategoryNode>& tree, std::vector<bool>& checked, int n, bool value)
{
    checked[static_cast<std::size_t>(n)] = value;
    PropagateCheckUp(tree, checked, n, value);
    // The parent is already checked at this point; each child's PropagateCheckUp returns early,
    // without clearing it, while later siblings are still unchecked.
    for (int child : Children(tree, n))
        ApplyNodeCheck(tree, checked, child, value);
}

std::string BuildCategorySelection(const std::vector<CategoryNode>& tree, const std::vector<bool>& checked)
{
    std::string selection;
    for (std::size_t i = 0; i < tree.size() && i < checked.size(); ++i) {
        if (!checked[i])
            continue;
        const int parent = tree[i].parent;
        // Example: node 0 and its sub-categories 1 and 2 all checked give "0,"; with only 2
        // checked the result is "2,".
        if (tree[i].level == 0 || parent < 0 || !checked[static_cast<std::size_t>(parent)])
            selection += std::to_string(i) + ",";
    }
    return selection;
}

std::vector<SearchSnapshot::Category> SelectedCategories(const std::vector<CategoryNode>& tree,
                                                         const std::string& categorySelection)
{
    std::vector<std::string> entries;
    SplitByDelimiter(categorySelection, ",", entries);
    std::vector<SearchSnapshot::Category> categories;
    for (const auto& entry : entries) {
        int v = -1;
        // from_chars accepts no sign or leading space, so entries like " 3" or "+3" are skipped.
        const auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), v);
        if (ec != std::errc() || end != entry.data() + entry.size() || v < 0 ||
            static_cast<std::size_t>(v) >= tree.size())
            continue;
        const CategoryNode& node = tree[static_cast<std::size_t>(v)];
        categories.push_back({v, node.text, node.level,
                              node.parent >= 0 ? tree[static_cast<std::size_t>(node.parent)].text : SjisText(),
                              node.code});
    }
    return categories;
}

} // namespace tovaro
