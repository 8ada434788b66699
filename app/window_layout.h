#pragma once
// The window grows from its default size, which is also its smallest: the place list and the
// category tree take the extra room (a third of the extra width goes to the list, the rest to the
// tree, the extra height to both), the controls below them move down with the window's bottom edge
// and the buttons at its right edge move with it. Every gap stays as it is at the default size.

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace tovaro {

class StretchLayout {
public:
    // Records where the window's controls stand; call once they all exist and the window has its
    // default size. A control the layout moves that does not exist is skipped.
    explicit StretchLayout(QWidget* window);

    // Places the controls for the window's current size.
    void Arrange();

private:
    struct Control {
        QWidget* widget;
        QRect home; // at the default size
    };
    void Shift(const char* name, int dx, int dy, int dw, int dh) const;

    QWidget* window_;
    QSize base_;
    std::vector<Control> controls_;
};

} // namespace tovaro
