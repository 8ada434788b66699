// The search-condition panel: layout, the category tree's check rules, the place list.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTreeWidget>

#include "gui_test_base.h"

using namespace tovaro;
using namespace tovaro::test;

namespace {

// Node numbers in the built reference database: 飲食・フード (0) with ten sub-categories (1..10),
// then 販売 (11).
constexpr int kFood = 0;
// Node numbers count items in the tree's pre-order, as Item walks them. kShop + 1 is therefore the
// first sub-category of 販売.
constexpr int kFoodFirst = 1;
constexpr int kFoodLast = 10;
constexpr int kShop = 11;

// Asks the current style where it draws an item's check box, from the viewport's options, the
// item's visible rectangle and the check-indicator feature. Clicking its centre toggles the box as
// a user would, with no pixel offsets hard-coded; a click elsewhere on the row only selects the
// item.
QPoint CheckBoxCenter(QTreeWidget* tree, QTreeWidgetItem* item)
{
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree).center();
}

} // namespace

// init gives each test slot a fresh window and folder, and cleanup drops them, so no check state
// or settings carry over between slots.
class PanelTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> f;
    QTreeWidget* tree = nullptr;
    QCheckBox* chkItem = nullptr;

    // Advances a pre-order iterator `node` times over all items, collapsed ones included. A number
    // past the last item gives null.
    QTreeWidgetItem* Item(int node) const
    {
        QTreeWidgetItemIterator it(tree);
        for (int i = 0; i < node; ++i)
            ++it;
        return *it;
    }
    void ClickBox(int node)
    {
        QTreeWidgetItem* item = Item(node);
        // The item is scrolled into view first, because an item outside the viewport has no
        // visible rectangle to click.
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, CheckBoxCenter(tree, item));
    }
    void PressSpace(int node)
    {
        // Space on the current item toggles it through the view's own key handling, a different
        // path from the mouse click.
        tree->setCurrentItem(Item(node));
        QTest::keyClick(tree, Qt::Key_Space);
    }
    // Reads the window's own check state rather than the items, so the test sees the conditions
    // the window would search with.
    std::vector<int> Checked() const
    {
        std::vector<int> nodes;
        for (int i = 0; i < f->Window().NodeCount(); ++i) {
            if (f->Window().IsNodeChecked(i))
                nodes.push_back(i);
        }
        return nodes;
    }
    // Both ends are included: Range(1, 3) gives {1, 2, 3}.
    static std::vector<int> Range(int first, int last)
    {
        std::vector<int> nodes;
        for (int i = first; i <= last; ++i)
            nodes.push_back(i);
        return nodes;
    }

private slots:
    void init()
    {
        f = std::make_unique<WindowFixture>();
        QVERIFY(f->Open());
        tree = f->Find<QTreeWidget>("TreeView");
        chkItem = f->Find<QCheckBox>("chkItem");
        QVERIFY(tree && chkItem);
        // Every item is expanded so that each has a visible rectangle for ClickBox.
        tree->expandAll();
    }
    void cleanup() { f.reset(); }

    void layoutCaptionsAndTabOrder()
    {
        MainWindow& w = f->Window();
        QCOMPARE(w.windowTitle(), U("トヴァロ求人取得ソフト"));
        QCOMPARE(w.size(), QSize(538, 488));
        QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        // Every control is shown whole inside the window, and none runs into another.
        const char* placed[] = {"chkArea", "cmbArea",   "lstArea",  "chkItem",   "spbCollapse", "spbExpand", "TreeView",
                                "grp01",   "btnAction", "btnClear", "btnCancel", "prgBar",      "btnMenu"};
        // Checks every pair of the thirteen controls. A control meets itself in the inner loop and
        // is skipped by the pointer comparison.
        for (const char* name : placed) {
            const QWidget* control = f->Find<QWidget>(name);
            QVERIFY2(control && control->isVisible(), name);
            QVERIFY2(w.rect().contains(control->geometry()), name);
            for (const char* otherName : placed) {
                const QWidget* other = f->Find<QWidget>(otherName);
                QVERIFY2(other == control || !other->geometry().intersects(control->geometry()),
                         qPrintable(QString::fromLatin1(name) + QLatin1Char(' ') + QLatin1String(otherName)));
            }
        }
        // The places on the left, the categories and other conditions on the right, each column's box
        // above its list; the run's buttons under the places, the progress bar along the bottom.
        const auto rect = [&](const char* name) { return f->Find<QWidget>(name)->geometry(); };
        QVERIFY(rect("lstArea").right() < rect("TreeView").left());
        QVERIFY(rect("chkArea").bottom() < rect("lstArea").top() && rect("cmbArea").bottom() < rect("lstArea").top());
        QVERIFY(rect("chkArea").right() < rect("cmbArea").left());
        QVERIFY(rect("chkItem").bottom() < rect("TreeView").top());
        QVERIFY(rect("spbCollapse").right() < rect("spbExpand").left());
        QVERIFY(rect("TreeView").bottom() < rect("grp01").top());
        QVERIFY(rect("lstArea").bottom() < rect("btnAction").top());
        QVERIFY(rect("btnAction").right() < rect("btnClear").left() &&
                rect("btnAction").top() == rect("btnClear").top());
        QVERIFY(rect("btnAction").bottom() < rect("btnCancel").top());
        QVERIFY(rect("btnCancel").bottom() < rect("prgBar").top());
        // The progress bar spans the full width of the window and sits on its bottom edge.
        QCOMPARE(rect("prgBar").width(), w.width());
        QCOMPARE(rect("prgBar").bottom(), w.rect().bottom());
        // Inside the group: the sort order left of the free word, each under its caption.
        QVERIFY(rect("cmbSort").right() < rect("editWord").left());
        for (const auto& [caption, box] : {std::pair{"lblSort", "cmbSort"}, std::pair{"lblWord", "editWord"}})
            QVERIFY2(rect(caption).left() == rect(box).left() && rect(caption).top() < rect(box).top(), caption);
        // The buttons' captions are not cut.
        for (const char* name : {"btnAction", "btnClear", "btnCancel", "btnKnown"}) {
            const QPushButton* button = f->Find<QPushButton>(name);
            // A size hint no wider than the button means its caption fits without being cut.
            QVERIFY2(button->sizeHint().width() <= button->width(), name);
        }
        QCOMPARE(f->Find<QPushButton>("btnAction")->text(), U("取得開始 (&R)"));
        QCOMPARE(f->Find<QPushButton>("btnClear")->text(), U("クリア (&N)"));
        QCOMPARE(f->Find<QPushButton>("btnCancel")->text(), U("キャンセル (&C)"));
        QVERIFY(!f->Find<QPushButton>("btnCancel")->isEnabled());
        QCOMPARE(f->Find<QGroupBox>("grp01")->title(), U(" その他絞り込み条件 "));
        QCOMPARE(f->Find<QCheckBox>("chkUnique")->text(), U("同じ求人は1回だけ取得"));
        QCOMPARE(f->Find<QPushButton>("btnKnown")->text(), U("取得済みファイル..."));
        QVERIFY(f->Find<QLabel>("lblKnown")->text().isEmpty());
        for (const char* name : {"chkUnique", "btnKnown", "chkComplete"})
            QVERIFY2(!f->Find<QWidget>(name)->toolTip().isEmpty(), name);
        // The bottom row of the group fits it: its controls run into no other control nor past the frame,
        // and the button's caption is not cut.
        const QGroupBox* group = f->Find<QGroupBox>("grp01");
        // Only the group's direct children are compared, the same level as the bottom-row
        // controls.
        const QList<QWidget*> others = group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(f->Find<QCheckBox>("chkComplete")->text(), U("絞り込んで全件取得する"));
        for (const char* name : {"chkUnique", "btnKnown", "lblKnown", "chkComplete"}) {
            const QWidget* control = f->Find<QWidget>(name);
            // The two-pixel inset keeps the controls off the group's frame.
            QVERIFY2(group->rect().adjusted(2, 2, -2, -2).contains(control->geometry()), name);
            for (const QWidget* other : others)
                QVERIFY2(other == control || !other->geometry().intersects(control->geometry()),
                         qPrintable(QString::fromLatin1(name) + QLatin1Char(' ') + other->objectName()));
        }
        QCOMPARE(f->Find<QToolButton>("spbCollapse")->text(), QStringLiteral("+"));
        QCOMPARE(f->Find<QToolButton>("spbExpand")->text(), QStringLiteral("-"));

        QComboBox* cmbArea = f->Find<QComboBox>("cmbArea");
        // The combo holds 48 entries, the all-prefectures entry and then the 47 prefectures. The
        // list shows those 47 without the first entry, so list row i matches combo entry i + 1.
        QCOMPARE(cmbArea->count(), 48);
        QCOMPARE(cmbArea->itemText(0), U("（全都道府県）"));
        QCOMPARE(cmbArea->itemText(47), U("沖縄県"));
        QListWidget* lstArea = f->Find<QListWidget>("lstArea");
        QCOMPARE(lstArea->count(), 47);
        for (int i = 0; i < 47; ++i)
            QCOMPARE(lstArea->item(i)->text(), cmbArea->itemText(i + 1));
        // Input methods are off for the list and the tree and on for the free word, the only field
        // that takes typed text.
        QVERIFY(!lstArea->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(!tree->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(f->Find<QLineEdit>("editWord")->testAttribute(Qt::WA_InputMethodEnabled));

        const char* order[] = {"chkArea",     "cmbArea",   "lstArea",  "chkItem",   "spbCollapse", "spbExpand",
                               "TreeView",    "cmbSort",   "editWord", "chkOpt1",   "chkOpt2",     "chkOpt3",
                               "chkOpt4",     "chkOpt5",   "chkOpt6",  "chkOpt7",   "chkUnique",   "btnKnown",
                               "chkComplete", "btnAction", "btnClear", "btnCancel", "btnMenu"};
        for (std::size_t i = 1; i < std::size(order); ++i) {
            // Follows the focus chain from each control. Widgets that take no focus or have no
            // object name, such as inner viewports, are skipped, so only the named controls must
            // come in the listed order.
            QWidget* next = f->Find<QWidget>(order[i - 1])->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus || next->objectName().isEmpty())
                next = next->nextInFocusChain();
            QCOMPARE(next->objectName(), QString::fromLatin1(order[i]));
        }
    }

    // Runs the check rules twice: once by clicking the box and once by the space bar.
    void checkRulesByMouseAndSpace_data()
    {
        QTest::addColumn<bool>("mouse");
        QTest::newRow("mouse on the box") << true;
        QTest::newRow("space bar") << false;
    }
    void checkRulesByMouseAndSpace()
    {
        QFETCH(bool, mouse);
        const auto toggle = [&](int node) { mouse ? ClickBox(node) : PressSpace(node); };

        // One sub-category while its siblings are unchecked: the parent stays unchecked.
        toggle(kFoodFirst);
        // Checking node 1 alone leaves parent 0 unchecked, so only {1} is checked.
        QCOMPARE(Checked(), std::vector<int>{kFoodFirst});
        // The last unchecked sibling: the parent follows.
        for (int node = kFoodFirst + 1; node <= kFoodLast; ++node)
            toggle(node);
        // After nodes 2 to 10, all ten siblings are checked, so parent 0 joins and the result is 0
        // to 10.
        QCOMPARE(Checked(), Range(kFood, kFoodLast));
        // Unchecking one sub-category unchecks the parent, the others stay.
        toggle(kFoodLast);
        // Unchecking node 10 drops parent 0, and nodes 1 to 9 remain.
        QCOMPARE(Checked(), Range(kFoodFirst, kFoodLast - 1));
        // A top-level node takes all its sub-categories with it, both ways.
        toggle(kShop);
        // kShop + 1 stands for all of 販売's sub-categories.
        QVERIFY(f->Window().IsNodeChecked(kShop) && f->Window().IsNodeChecked(kShop + 1));
        toggle(kShop);
        QVERIFY(!f->Window().IsNodeChecked(kShop) && !f->Window().IsNodeChecked(kShop + 1));
        QCOMPARE(Checked(), Range(kFoodFirst, kFoodLast - 1));
        // The select-all box stays unchecked because not every node is checked.
        QVERIFY(!chkItem->isChecked());
    }

    void labelClickChangesNothing()
    {
        QTreeWidgetItem* item = Item(kFoodFirst);
        const QRect rect = tree->visualItemRect(item);
        // Clicks the middle of the row, away from the check box: the item becomes current but
        // nothing is toggled.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + rect.width() / 2, rect.center().y()));
        QCOMPARE(tree->currentItem(), item);
        QVERIFY(Checked().empty());
    }

    void selectAllFollowsTheTree()
    {
        chkItem->setChecked(true);
        // Setting the box from code checks every node, through the same reaction a click would
        // trigger.
        QCOMPARE(int(Checked().size()), f->Window().NodeCount());
        // Unchecking any node clears the box and leaves the rest of the tree.
        ClickBox(kShop + 1);
        QVERIFY(!chkItem->isChecked());
        // The count drops by two, the clicked sub-category and its parent 販売; every other node
        // stays checked.
        QCOMPARE(int(Checked().size()), f->Window().NodeCount() - 2); // the node and its parent
        // Checking the last unchecked sub-category checks the box again, and nothing more changes.
        ClickBox(kShop + 1);
        QVERIFY(chkItem->isChecked());
        QCOMPARE(int(Checked().size()), f->Window().NodeCount());
        chkItem->setChecked(false);
        QVERIFY(Checked().empty());
    }

    void collapseAndExpandButtons()
    {
        tree->collapseAll();
        // Expanding also makes the first item current.
        QTest::mouseClick(f->Find<QToolButton>("spbExpand"), Qt::LeftButton);
        QVERIFY(Item(kFood)->isExpanded() && Item(kShop)->isExpanded());
        QCOMPARE(tree->currentItem(), Item(0));
        QTest::mouseClick(f->Find<QToolButton>("spbCollapse"), Qt::LeftButton);
        QVERIFY(!Item(kFood)->isExpanded() && !Item(kShop)->isExpanded());
    }

    void placeListFollowsPrefecture()
    {
        QListWidget* lstArea = f->Find<QListWidget>("lstArea");
        QComboBox* cmbArea = f->Find<QComboBox>("cmbArea");
        // Row 3 is checked first, so the test can show that the check is gone after returning to
        // all prefectures.
        lstArea->item(3)->setCheckState(Qt::Checked);
        cmbArea->setFocus();
        // Down moves the combo from index 0 to 1. QTRY waits, since the list may refill only after
        // queued events.
        QTest::keyClick(cmbArea, Qt::Key_Down); // the user picks 北海道
        QTRY_COMPARE(cmbArea->currentIndex(), 1);
        QVERIFY(lstArea->count() > 0);
        QCOMPARE(lstArea->item(0)->text(), U("札幌市"));
        QCOMPARE(lstArea->currentRow(), 0);
        // After a prefecture is picked, focus moves to the place list with its first row current.
        QVERIFY(lstArea->hasFocus());
        for (int i = 0; i < lstArea->count(); ++i)
            QCOMPARE(lstArea->item(i)->checkState(), Qt::Unchecked);
        QTest::keyClick(cmbArea, Qt::Key_Up);
        // Up returns to the all-prefectures entry, which brings back the 47 prefectures, all
        // unchecked.
        QTRY_COMPARE(lstArea->count(), 47);
        QCOMPARE(lstArea->item(0)->text(), U("北海道"));
        QCOMPARE(lstArea->item(3)->checkState(), Qt::Unchecked);
    }

    void placeBoxChecksEveryEntry()
    {
        QListWidget* lstArea = f->Find<QListWidget>("lstArea");
        // Clicking the place box checks every entry in the list.
        QTest::mouseClick(f->Find<QCheckBox>("chkArea"), Qt::LeftButton);
        for (int i = 0; i < lstArea->count(); ++i)
            QCOMPARE(lstArea->item(i)->checkState(), Qt::Checked);
        // A single entry does not change the box.
        lstArea->item(0)->setCheckState(Qt::Unchecked);
        // Unlike the select-all box over the tree, the place box does not follow its entries.
        QVERIFY(f->Find<QCheckBox>("chkArea")->isChecked());
    }

    void freeWordLimit()
    {
        QLineEdit* edit = f->Find<QLineEdit>("editWord");
        // Types 205 characters; the field keeps only the first 200.
        QTest::keyClicks(edit, QString(205, QLatin1Char('a')));
        QCOMPARE(edit->text().size(), 200);
    }
};

// The moc output is included because PanelTest is declared with Q_OBJECT in this .cpp file.
QTEST_MAIN(PanelTest)
#include "tst_panel.moc"
