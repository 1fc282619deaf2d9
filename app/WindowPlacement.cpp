/*
 * Chooses the window's opening geometry from the screens' available areas, the saved geometry and
 * the default or requested size. screenHolding tests whether a screen shows enough of a window,
 * and fitting limits a size to a screen.
 */
#include "app/WindowPlacement.h"

#include <algorithm>

namespace {

// The screen that shows enough of `window` to grab and move it, if any.
std::optional<QRect> screenHolding(const QList<QRect>& screens, const QRect& window) {
    for (const QRect& screen : screens) {
        const QRect shown = screen.intersected(window);
        // Example: on a 1920x1080 screen at the origin, a 390x844 window at x 1900 shows only 20
        // pixels across, fewer than 64, so that screen does not hold it.
        const bool topEdgeOnScreen = window.top() >= screen.top() && window.top() < screen.bottom();
        if (topEdgeOnScreen && shown.width() >= std::min(minimumVisible, window.width()) &&
            shown.height() >= std::min(minimumVisible, window.height())) {
            return screen;
        }
    }
    return std::nullopt;
}

QSize fitting(QSize size, const QRect& screen) {
    // Never smaller than 1x1, so even an empty size yields a rect that can be shown.
    return size.boundedTo(screen.size()).expandedTo(QSize(1, 1));
}

} // namespace

WindowPlacement placeWindow(const QList<QRect>& screens, const std::optional<QRect>& saved,
                            QSize defaultSize, const std::optional<QSize>& requestedSize) {
    const bool savedUsable = saved && saved->width() > 0 && saved->height() > 0;
    QSize size = requestedSize ? *requestedSize : savedUsable ? saved->size() : defaultSize;
    if (screens.isEmpty()) {
        return {QRect(QPoint(0, 0), size), false};
    }
    if (savedUsable) {
        QRect window(saved->topLeft(), size);
        if (auto screen = screenHolding(screens, window)) {
            if (window.width() > screen->width() || window.height() > screen->height()) {
                // Larger than the screen it is on now: shrink it and keep it inside.
                window.setSize(fitting(size, *screen));
                // QRect's right() is left plus width minus 1, hence the +1. Example: a 2000x1200
                // rect at (100,100) on a 1920x1080 screen at the origin shrinks to 1920x1080, and
                // both clamps move it to (0,0).
                window.moveLeft(std::clamp(window.left(), screen->left(),
                                           screen->right() - window.width() + 1));
                window.moveTop(std::clamp(window.top(), screen->top(),
                                          screen->bottom() - window.height() + 1));
            }
            return {window, true};
        }
    }
    const QRect& primary = screens.first();
    QRect window(QPoint(0, 0), fitting(size, primary));
    window.moveCenter(primary.center());
    return {window, false};
}
