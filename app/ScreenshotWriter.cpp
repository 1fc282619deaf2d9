/*
 * Takes a picture of a Qt Quick window after a delay and then ends the app. The constructor
 * schedules capture, which grabs the window and writes it as PNG to the given path. It exits with
 * status 0 on success, or 1 when the grab is empty or the save fails.
 */
#include "app/ScreenshotWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

ScreenshotWriter::ScreenshotWriter(QQuickWindow* window, QString filePath, int settleMilliseconds,
                                   QObject* parent)
    : QObject(parent)
    , window_(window)
    , filePath_(std::move(filePath)) {
    // Loading, layout and the first frames take a moment; the picture waits for them.
    QTimer::singleShot(settleMilliseconds, this, &ScreenshotWriter::capture);
}

void ScreenshotWriter::capture() {
    const QImage image = window_->grabWindow();
    const bool saved = !image.isNull() && image.save(filePath_, "PNG");
    if (saved) {
        std::printf("screenshot written to %s\n", qPrintable(filePath_));
    } else {
        std::fprintf(stderr, "could not write the screenshot to %s\n", qPrintable(filePath_));
    }
    QCoreApplication::exit(saved ? 0 : 1);
}
