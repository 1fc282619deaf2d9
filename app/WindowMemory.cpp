/*
 * Restores and saves a window's geometry in Settings. The constructor connects position and size
 * changes to track, which copies the geometry only while the window is plainly windowed, and it
 * filters the close event to call remember. restoreAndShow lists the screens primary first, reads
 * the saved rect and lets placeWindow choose.
 */
#include "app/WindowMemory.h"

#include "app/WindowPlacement.h"
#include "platform/Settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

WindowMemory::WindowMemory(QWindow& window, Settings& settings, QObject* parent)
    : QObject(parent)
    , window_(window)
    , settings_(settings) {
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                         &QWindow::heightChanged}) {
        connect(&window_, changed, this, &WindowMemory::track);
    }
    window_.installEventFilter(this);
}

bool WindowMemory::eventFilter(QObject* watched, QEvent* event) {
    // Closing the window ends the app: remembered while it is still shown as the user left it.
    if (watched == &window_ && event->type() == QEvent::Close) {
        remember();
    }
    return QObject::eventFilter(watched, event);
}

void WindowMemory::restoreAndShow(QSize defaultSize, const std::optional<QSize>& requestedSize) {
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens << primary->availableGeometry();
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            screens << screen->availableGeometry();
        }
    }
    std::optional<QRect> saved;
    const QVariant value = settings_.value(geometryKey);
    // A stored value that is not a rect, or one without a positive size, counts as nothing saved.
    if (value.canConvert<QRect>() && value.toRect().isValid()) {
        saved = value.toRect();
    }
    const WindowPlacement placement = placeWindow(screens, saved, defaultSize, requestedSize);
    window_.setGeometry(placement.geometry);
    // Set here because the window is still hidden, and track records nothing until it is shown
    // windowed.
    normalGeometry_ = placement.geometry;
    // Maximised again only when the saved geometry was used and no size was requested, so a
    // requested size is what the window opens with.
    if (placement.restored && !requestedSize && settings_.value(maximizedKey).toBool()) {
        window_.showMaximized();
    } else {
        window_.show();
    }
}

void WindowMemory::track() {
    // Maximised, full-screen and minimised geometries are skipped, so the size from before
    // maximising is kept.
    if (window_.visibility() == QWindow::Windowed) {
        normalGeometry_ = window_.geometry();
    }
}

void WindowMemory::remember() {
    track();
    // Once the close event has stored the geometry the window is hidden, so a later call, such as
    // on aboutToQuit, writes nothing.
    if (window_.visibility() == QWindow::Hidden || !normalGeometry_.isValid()) {
        return;
    }
    settings_.setValue(geometryKey, normalGeometry_);
    settings_.setValue(maximizedKey, window_.visibility() == QWindow::Maximized);
}
