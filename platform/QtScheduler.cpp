/*
 * Every posting method goes through postTo, which turns the task into a queued call on a QObject
 * that lives on the target thread. mainContext_ lives on the application thread, and
 * backgroundContext_ lives on the worker thread. A delay becomes a single-shot timer, started only
 * once that queued call runs on the target thread. The constructor moves both contexts before
 * anything is posted, and the destructor stops and joins the worker.
 */
#include "platform/QtScheduler.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
void postTo(QObject* context, std::chrono::milliseconds delay, Scheduler::Task task) {
    // Timers must start on the thread that runs them, so hop there first.
    QMetaObject::invokeMethod(
        context,
        [context, delay, task = std::move(task)]() mutable {
            // Zero or negative delays skip the timer, so onMain and inBackground cost one
            // event-loop turn.
            if (delay.count() <= 0) {
                task();
            } else {
                // The timer is tied to `context`, so if that object is deleted first the task is
                // dropped.
                QTimer::singleShot(delay, context, std::move(task));
            }
        },
        Qt::QueuedConnection);
}
} // namespace

QtScheduler::QtScheduler() : backgroundContext_(new QObject) {
    // The member is built on whichever thread creates the scheduler, so it is moved to the
    // application's thread; a QCoreApplication must already exist.
    mainContext_.moveToThread(QCoreApplication::instance()->thread());
    backgroundThread_.setObjectName(QStringLiteral("kestrova-background"));
    backgroundContext_->moveToThread(&backgroundThread_);
    // The background context is deleted on its own thread once that thread finishes.
    QObject::connect(&backgroundThread_, &QThread::finished, backgroundContext_,
                     &QObject::deleteLater);
    backgroundThread_.start(QThread::LowPriority);
}

QtScheduler::~QtScheduler() {
    backgroundThread_.quit();
    backgroundThread_.wait();
}

void QtScheduler::onMain(Task task) {
    postTo(&mainContext_, {}, std::move(task));
}

void QtScheduler::onMainAfter(std::chrono::milliseconds delay, Task task) {
    postTo(&mainContext_, delay, std::move(task));
}

void QtScheduler::inBackground(Task task) {
    postTo(backgroundContext_, {}, std::move(task));
}

void QtScheduler::inBackgroundAfter(std::chrono::milliseconds delay, Task task) {
    postTo(backgroundContext_, delay, std::move(task));
}

Scheduler::Clock::time_point QtScheduler::now() const {
    return Clock::now();
}
