#include "app/window_placement.h"

#include <algorithm>

namespace tovaro {

namespace {

// How much of the window's top edge must lie on a screen for the user to take hold of it.
constexpr int kGripWidth = 64;
constexpr int kGripHeight = 16;

} // namespace

QRect OpeningGeometry(const std::optional<WindowGeometry>& saved, QSize defaultSize, const QList<QRect>& screens)
{
    const QRect fallback(screens.isEmpty() ? QPoint(0, 0) : screens.front().topLeft(), defaultSize);
    if (!saved)
        return fallback;
    const QRect top(saved->left, saved->top, saved->width, kGripHeight + 8);
    for (const QRect& screen : screens) {
        const QRect grip = top.intersected(screen);
        if (grip.width() < kGripWidth || grip.height() < kGripHeight)
            continue;
        const QSize size(std::max(defaultSize.width(), std::min(saved->width, screen.width())),
                         std::max(defaultSize.height(), std::min(saved->height, screen.height())));
        return {QPoint(saved->left, saved->top), size};
    }
    return fallback;
}

} // namespace tovaro
