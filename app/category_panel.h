#pragma once
// The category panel: the box that checks every category (chkItem), the buttons that expand
// (spbExpand, "-") and collapse (spbCollapse, "+") the tree, and the category tree (TreeView) with a check
// box on every node. Nodes are numbered in the tree's flat order.

#include <QObject>
#include <string>
#include <vector>

#include "crawl/category_tree.h"

class QCheckBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tovaro {

class CategoryPanel final : public QObject {
    Q_OBJECT
public:
    // Creates the controls as children of `window` at their fixed places, the tree empty.
    explicit CategoryPanel(QWidget* window);

    // The controls that take the focus, in tab order.
    std::vector<QWidget*> TabOrder() const;
    // A run under way disables every control of the panel; its end enables them again.
    void setRunning(bool running);

    // Lists the categories of `rows` in the tree, every box unchecked.
    void Fill(const std::vector<JobCategoryRow>& rows);

    // Check states by node number (0 .. NodeCount()-1).
    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    bool IsNodeChecked(int node) const;
    // Sets one box alone, as a program change: the check rules do not follow.
    void SetNodeChecked(int node, bool value);
    // Checks or unchecks a node as a click on its box does, with its sub-categories and parent.
    void ApplyNodeCheck(int node, bool value);
    // chkItem follows the tree: cleared when any node is unchecked, set when every sub-category is
    // checked. The change does not reach the tree.
    void SyncSelectAllCategories();

    // "1" or "0" for each node.
    std::string CheckFlags() const;
    // The selection of a run ("3,7,12,"): see BuildCategorySelection.
    std::string Selection() const;
    // The snapshot's categories for a selection.
    std::vector<SearchSnapshot::Category> SelectedCategories(const std::string& selection) const;

    // Checks the nodes whose flag is "1" (chkItem too when every node's is); nothing when `flags` is
    // empty. Checked sub-categories of an unchecked category are shown; the first checked node (else
    // the first) becomes current.
    void Restore(const std::string& flags);
    // The first node becomes current, when there is one.
    void SelectFirst();
    // Nothing checked, the tree collapsed with the first node current and at the top.
    void Clear();

private:
    std::vector<bool> CheckedNodes() const;
    void onAllCategoriesToggled(bool checked);
    // spbExpand (true) or spbCollapse (false): the whole tree, its first node current and focused.
    void onExpandAllClicked(bool expand);
    void onNodeToggled(QTreeWidgetItem* item);

    std::vector<CategoryNode> tree_;      // the category tree in flat order
    std::vector<QTreeWidgetItem*> nodes_; // its items, same order
    QCheckBox* chkItem = nullptr;
    QToolButton* spbCollapse = nullptr;
    QToolButton* spbExpand = nullptr;
    QTreeWidget* TreeView = nullptr;
};

} // namespace tovaro
