#include "app/window_layout.h"

#include <QWidget>
#include <algorithm>

namespace tovaro {

namespace {

// Every control the layout moves or stretches.
constexpr const char* kMoved[] = {"cmbArea", "lstArea",  "btnAction",   "btnClear",  "btnCancel",
                                  "chkItem", "btnMenu",  "spbCollapse", "spbExpand", "TreeView",
                                  "grp01",   "editWord", "prgBar"};

} // namespace

StretchLayout::StretchLayout(QWidget* window) : window_(window), base_(window->size())
{
    for (const char* name : kMoved) {
        if (auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name)))
            controls_.push_back({widget, widget->geometry()});
    }
}

void StretchLayout::Shift(const char* name, int dx, int dy, int dw, int dh) const
{
    for (const Control& control : controls_) {
        if (control.widget->objectName() == QLatin1String(name))
            control.widget->setGeometry(control.home.adjusted(dx, dy, dx + dw, dy + dh));
    }
}

void StretchLayout::Arrange()
{
    const int dx = std::max(0, window_->width() - base_.width());
    const int dy = std::max(0, window_->height() - base_.height());
    const int list = dx / 3;    // the place list's share of the extra width
    const int tree = dx - list; // the tree's share
    const int half = list / 2;  // Start and Clear share the list's width

    // The left column: the prefecture box, the place list and the buttons under it.
    Shift("cmbArea", 0, 0, list, 0);
    Shift("lstArea", 0, 0, list, dy);
    Shift("btnAction", 0, dy, half, 0);
    Shift("btnClear", half, dy, list - half, 0);
    Shift("btnCancel", 0, dy, list, 0);
    // The right column: the tree with its box and buttons, the other conditions under it.
    Shift("chkItem", list, 0, 0, 0);
    Shift("btnMenu", dx, 0, 0, 0);
    Shift("spbCollapse", dx, 0, 0, 0);
    Shift("spbExpand", dx, 0, 0, 0);
    Shift("TreeView", list, 0, tree, dy);
    Shift("grp01", list, dy, tree, 0);
    Shift("editWord", 0, 0, tree, 0);
    // The progress bar spans the bottom edge.
    Shift("prgBar", 0, dy, dx, 0);
}

} // namespace tovaro
