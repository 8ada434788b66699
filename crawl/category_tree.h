#pragma once
// The job-category tree in flat order, and the category selection that a run searches.

#include <string>
#include <vector>

#include "crawl/search_snapshot.h"
#include "refdata/reference_database.h"

namespace tovaro {

struct CategoryNode {
    SjisText text;    // " " + JobName
    int level = 0;    // 0 = category, 1 = sub-category
    int parent = -1;  // flat number of the parent node (level 1 only)
    std::string code; // jobAlpha
};

// Flat order: every top-level row, followed by its sub-categories. A sub-category row before the
// first top-level row has no parent to hang from and is left out.
std::vector<CategoryNode> BuildCategoryTree(const std::vector<JobCategoryRow>& rows);

// Checks (or unchecks) node `n` as a click on its box does: the node and all its sub-categories,
// then up: a parent is checked when all its sub-categories are, unchecked when any is not.
void ApplyNodeCheck(const std::vector<CategoryNode>& tree, std::vector<bool>& checked, int n, bool value);

// "i," for every checked top-level node and every checked sub-category whose parent is not checked,
// in ascending order.
std::string BuildCategorySelection(const std::vector<CategoryNode>& tree, const std::vector<bool>& checked);

// The snapshot's categories for a selection text: entries that are not a decimal number, or that
// name no node, are skipped.
std::vector<SearchSnapshot::Category> SelectedCategories(const std::vector<CategoryNode>& tree,
                                                         const std::string& categorySelection);

} // namespace tovaro
