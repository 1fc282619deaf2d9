#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

// Where the window opens. The geometry remembered at the last quit comes back when a usable part
// of it (its top edge, where the title bar is grabbed, and at least `minimumVisible` pixels each
// way) still lies on a connected screen; a window larger than that screen shrinks to fit it.
// Otherwise the window is centred on the primary screen. A size asked for on the command line
// wins over the remembered one; the remembered position is kept while it still fits.
//
//   placeWindow({primary.availableGeometry(), other.availableGeometry()}, saved, {390, 844}, {})
//
// `screens` are the screens' available areas (without panels and docks), the primary one first.
struct WindowPlacement {
    QRect geometry;
    // The remembered geometry was used (otherwise the window was centred).
    bool restored = false;
};

inline constexpr int minimumVisible = 64;

WindowPlacement placeWindow(const QList<QRect>& screens, const std::optional<QRect>& saved,
                            QSize defaultSize, const std::optional<QSize>& requestedSize);
