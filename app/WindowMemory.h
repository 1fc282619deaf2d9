#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

#include <optional>

class QWindow;
class Settings;

// The window's size and position in the profile's settings: placed and shown where it was at the
// last quit (placeWindow decides), remembered when it closes. While the window is maximised the
// size it had before is what is remembered, with the maximised state beside it.
class WindowMemory : public QObject {
    Q_OBJECT
public:
    static inline const QString geometryKey = QStringLiteral("windowGeometry");
    static inline const QString maximizedKey = QStringLiteral("windowMaximized");

    WindowMemory(QWindow& window, Settings& settings, QObject* parent = nullptr);

    // Places the window (a size from the command line wins) and shows it.
    void restoreAndShow(QSize defaultSize, const std::optional<QSize>& requestedSize);
    // Stores the geometry; nothing once the window is hidden (it was stored when it closed).
    void remember();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void track();

    QWindow& window_;
    Settings& settings_;
    QRect normalGeometry_;
};
