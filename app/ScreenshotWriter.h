#pragma once

#include <QObject>
#include <QString>

class QQuickWindow;

// Renders a window to a PNG once it has settled, then quits the app (kestrova --screenshot).
class ScreenshotWriter : public QObject {
    Q_OBJECT
public:
    ScreenshotWriter(QQuickWindow* window, QString filePath, int settleMilliseconds,
                     QObject* parent = nullptr);

private:
    void capture();

    QQuickWindow* window_;
    QString filePath_;
};
