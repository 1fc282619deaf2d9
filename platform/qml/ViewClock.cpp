/*
 * Schedules QML callbacks on the app's scheduler. A QPointer guards each one, so a callback whose
 * owner was destroyed first is skipped.
 */
#include "platform/qml/ViewClock.h"

#include "platform/Scheduler.h"

#include <QPointer>

ViewClock::ViewClock(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , scheduler_(scheduler) {}

void ViewClock::after(int milliseconds, QObject* owner, const QJSValue& callback) {
    QPointer<QObject> guard(owner);
    scheduler_.onMainAfter(std::chrono::milliseconds(milliseconds), [guard, callback]() mutable {
        if (guard && callback.isCallable()) {
            callback.call();
        }
    });
}
