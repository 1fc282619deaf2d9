#pragma once

#include <QJSValue>
#include <QObject>

class Scheduler;

// The app's clock as views see it (the virtual clock in tests): toasts time their two seconds
// with it, so tests move time instead of waiting.
class ViewClock : public QObject {
    Q_OBJECT
public:
    explicit ViewClock(Scheduler& scheduler, QObject* parent = nullptr);

    // Calls `callback` after `milliseconds`, unless `owner` is gone by then.
    Q_INVOKABLE void after(int milliseconds, QObject* owner, const QJSValue& callback);

private:
    Scheduler& scheduler_;
};
