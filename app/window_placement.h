#pragma once
// Where the window opens: the geometry it had when it was last closed, unless that no longer lies on
// any screen (a screen removed, a smaller one), in which case it opens at its default place.

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

#include "common/settings_file.h"

namespace tovaro {

// The window's position (of its frame, as QWidget::move takes it) and size for `saved` (nullopt:
// never saved), given the available areas of the
// screens (the primary first; none: the default size at the origin). The saved geometry is kept
// when a grip-sized piece of its top edge lies on one screen; its size is then cut to that screen
// and never below `defaultSize`. Otherwise: `defaultSize` at the top left of the primary screen.
QRect OpeningGeometry(const std::optional<WindowGeometry>& saved, QSize defaultSize, const QList<QRect>& screens);

} // namespace tovaro
