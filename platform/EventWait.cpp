#include "platform/EventWait.h"

#include <QCoreApplication>
#include <QTimer>

void waitForEvents(std::chrono::milliseconds limit) {
    // The timer is the event that ends the wait when nothing else comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(limit);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
