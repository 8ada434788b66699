/*
 * Builds and drives the category controls: a box that checks every category, two buttons that
 * expand or collapse the whole tree, and a tree of check boxes. Fill builds tree_ with
 * BuildCategoryTree and creates one item per node in nodes_, at the same index, which it also
 * stores in each item. A click on a box reaches onNodeToggled through itemChanged; ApplyNodeCheck
 * spreads the change by the tree's rules, and SyncSelectAllCategories then updates chkItem.
 * Program changes go through SetNodeChecked with the tree's signals blocked, so they never
 * re-enter that path. CheckFlags, Selection and Restore convert the check states to and from the
 * settings and a run's selection.
 */
#include "app/category_panel.h"

#include <QCheckBox>
#include <QToolButton>
#include <QTreeWidget>

#include "app/ui_helpers.h"

namespace tovaro {

CategoryPanel::CategoryPanel(QWidget* window)
{
    chkItem = Place(new QCheckBox(Q(" 職種選択"), window), "chkItem", 218, 13, 80, 14);

    spbCollapse = Place(new QToolButton(window), "spbCollapse", 499, 15, 15, 15);
    // The plus sign collapses and the minus sign expands, as the tooltips say.
    spbCollapse->setText(QStringLiteral("+"));
    spbCollapse->setToolTip(Q("すべて折りたたむ"));
    spbExpand = Place(new QToolButton(window), "spbExpand", 515, 15, 15, 15);
    spbExpand->setText(QStringLiteral("-"));
    spbExpand->setToolTip(Q("すべて展開"));
    for (QToolButton* button : {spbCollapse, spbExpand}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        // The buttons show only a sign, so the tooltip also serves as the accessible name.
        button->setAccessibleName(button->toolTip());
    }

    TreeView = Place(new QTreeWidget(window), "TreeView", 215, 32, 315, 269);
    TreeView->setFont(UiFont(13));
    TreeView->setHeaderHidden(true);
    TreeView->setIndentation(15);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    SwitchInputMethodOff(TreeView);

    connect(chkItem, &QCheckBox::toggled, this, &CategoryPanel::onAllCategoriesToggled);
    connect(spbCollapse, &QToolButton::clicked, this, [this] { onExpandAllClicked(false); });
    connect(spbExpand, &QToolButton::clicked, this, [this] { onExpandAllClicked(true); });
    // The tree toggles a box itself on a press on the box or the space bar, then reports it here.
    connect(TreeView, &QTreeWidget::itemChanged, this, &CategoryPanel::onNodeToggled);
}

std::vector<QWidget*> CategoryPanel::TabOrder() const
{
    return {chkItem, spbCollapse, spbExpand, TreeView};
}

void CategoryPanel::setRunning(bool running)
{
    for (QWidget* control : TabOrder())
        control->setEnabled(!running);
}

void CategoryPanel::Fill(const std::vector<JobCategoryRow>& rows)
{
    // Blocking the tree's signals keeps each setCheckState below from calling onNodeToggled.
    const QSignalBlocker quiet(TreeView);
    TreeView->setUpdatesEnabled(false);
    TreeView->clear();
    nodes_.clear();
    tree_ = BuildCategoryTree(rows);
    for (std::size_t i = 0; i < tree_.size(); ++i) {
        const CategoryNode& node = tree_[i];
        auto* item = node.level == 0 ? new QTreeWidgetItem(TreeView)
                                     : new QTreeWidgetItem(nodes_[static_cast<std::size_t>(node.parent)]);
        item->setText(0, FromSjis(node.text));
        // The flat index lets onNodeToggled map an item back to its node.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        // Every node starts with an unchecked box.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Unchecked);
        nodes_.push_back(item);
    }
    TreeView->setUpdatesEnabled(true);
}

bool CategoryPanel::IsNodeChecked(int node) const
{
    // Any state other than Unchecked counts as checked.
    return nodes_[static_cast<std::size_t>(node)]->checkState(0) != Qt::Unchecked;
}

void CategoryPanel::SetNodeChecked(int node, bool value)
{
    const QSignalBlocker quiet(TreeView);
    // With signals blocked, this change does not run onNodeToggled, so the check rules are not
    // applied.
    nodes_[static_cast<std::size_t>(node)]->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
}

std::vector<bool> CategoryPanel::CheckedNodes() const
{
    std::vector<bool> checked(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        checked[i] = IsNodeChecked(static_cast<int>(i));
    return checked;
}

void CategoryPanel::ApplyNodeCheck(int node, bool value)
{
    // The rules are applied to a copy of the current states, and then only the boxes whose state
    // differs are written back.
    std::vector<bool> checked = CheckedNodes();
    tovaro::ApplyNodeCheck(tree_, checked, node, value);
    for (std::size_t i = 0; i < checked.size(); ++i) {
        if (checked[i] != IsNodeChecked(static_cast<int>(i)))
            SetNodeChecked(static_cast<int>(i), checked[i]);
    }
}

void CategoryPanel::SyncSelectAllCategories()
{
    const QSignalBlocker quiet(chkItem); // the change must not reach the tree
    // When chkItem is checked, any single unchecked node clears it.
    if (chkItem->isChecked()) {
        for (int i = 0; i < NodeCount(); ++i) {
            if (!IsNodeChecked(i)) {
                chkItem->setChecked(false);
                return;
            }
        }
        return;
    }
    for (int i = 0; i < NodeCount(); ++i) {
        // When chkItem is clear, it is set only if every level-1 node is checked; nodes at other
        // levels are not examined. For example, with every sub-category checked but one category
        // box unchecked, chkItem is still set.
        if (tree_[static_cast<std::size_t>(i)].level == 1 && !IsNodeChecked(i))
            return;
    }
    chkItem->setChecked(true);
}

std::string CategoryPanel::CheckFlags() const
{
    std::string flags;
    for (int i = 0; i < NodeCount(); ++i)
        flags += IsNodeChecked(i) ? '1' : '0';
    return flags;
}

std::string CategoryPanel::Selection() const
{
    return BuildCategorySelection(tree_, CheckedNodes());
}

std::vector<SearchSnapshot::Category> CategoryPanel::SelectedCategories(const std::string& selection) const
{
    return tovaro::SelectedCategories(tree_, selection);
}

void CategoryPanel::Restore(const std::string& flags)
{
    if (flags.empty())
        return;
    bool allChecked = true;
    for (int i = 0; i < NodeCount(); ++i) {
        // A flag string shorter than the tree leaves the remaining nodes as they are and clears
        // allChecked; extra flags are ignored. Nodes whose flag is not 1 are not unchecked.
        if (static_cast<std::size_t>(i) < flags.size() && flags[static_cast<std::size_t>(i)] == '1')
            SetNodeChecked(i, true);
        else
            allChecked = false;
    }
    int select = 0;
    if (allChecked) {
        // Checking chkItem emits toggled, which reaches onAllCategoriesToggled and checks every
        // node once more.
        chkItem->setChecked(true);
    } else {
        // Show checked sub-categories whose category is not checked as a whole.
        for (int i = 0; i < NodeCount(); ++i) {
            const CategoryNode& node = tree_[static_cast<std::size_t>(i)];
            // The parent is expanded so that a category chosen only in part shows its checked
            // sub-categories.
            if (node.level == 1 && IsNodeChecked(i) && !IsNodeChecked(node.parent))
                nodes_[static_cast<std::size_t>(node.parent)]->setExpanded(true);
        }
        for (int i = 0; i < NodeCount(); ++i) {
            if (IsNodeChecked(i)) {
                select = i;
                break;
            }
        }
    }
    // select stays at 0 when every node is checked or none is.
    if (!nodes_.empty())
        TreeView->setCurrentItem(nodes_[static_cast<std::size_t>(select)]);
}

void CategoryPanel::SelectFirst()
{
    if (!nodes_.empty())
        TreeView->setCurrentItem(nodes_.front());
}

void CategoryPanel::Clear()
{
    // When chkItem was checked, this also reaches onAllCategoriesToggled(false); the loop below
    // unchecks every node in either case.
    chkItem->setChecked(false);
    for (int i = 0; i < NodeCount(); ++i)
        SetNodeChecked(i, false);
    if (!nodes_.empty()) {
        TreeView->collapseAll();
        TreeView->setCurrentItem(nodes_.front());
        TreeView->scrollToItem(nodes_.front(), QAbstractItemView::PositionAtTop);
    }
}

void CategoryPanel::onNodeToggled(QTreeWidgetItem* item)
{
    // The tree has already toggled the box, so its new state is read here and then passed on to
    // the rules.
    const int node = item->data(0, Qt::UserRole).toInt();
    ApplyNodeCheck(node, IsNodeChecked(node));
    SyncSelectAllCategories();
}

void CategoryPanel::onAllCategoriesToggled(bool checked)
{
    // Every box gets the same value, so applying no rules still leaves the tree consistent.
    for (int i = 0; i < NodeCount(); ++i)
        SetNodeChecked(i, checked);
}

void CategoryPanel::onExpandAllClicked(bool expand)
{
    if (nodes_.empty())
        return;
    // Repainting stays off during the expansion or collapse, so the tree is not redrawn once for
    // each item.
    TreeView->setUpdatesEnabled(false);
    if (expand)
        TreeView->expandAll();
    else
        TreeView->collapseAll();
    TreeView->setUpdatesEnabled(true);
    TreeView->setCurrentItem(nodes_.front());
    TreeView->scrollToItem(nodes_.front(), QAbstractItemView::PositionAtTop);
    TreeView->setFocus();
}

} // namespace tovaro
