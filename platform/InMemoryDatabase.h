#pragma once

#include "platform/RealtimeDatabase.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

class Scheduler;

// The realtime tree held in memory, for unit tests and for running without a backend.
// Callbacks are delivered through the scheduler's main queue, as a real service would.
class InMemoryDatabase final : public RealtimeDatabase {
public:
    explicit InMemoryDatabase(Scheduler& scheduler);

    QString newKey() override;
    void setValue(const QString& path, const QVariant& value) override;
    void removeValue(const QString& path) override;
    void readOnce(const QString& path, ReadCompletion completion) override;
    void watch(const QString& path, WatchCallback callback) override;
    void removeAllWatchers(const QString& path) override;

    // Direct access for tests.
    DatabaseSnapshot valueAt(const QString& path) const;
    // When set, reads complete with this error.
    void failReadsWith(std::optional<QString> error) { readError_ = std::move(error); }
    // Every watcher hears its node's current value again, as after its stream reconnected.
    void reconnectWatchers();

private:
    static QStringList segments(const QString& path);
    void notifyRelated(const QString& path);
    void notifyWatchersOf(const QString& watchedPath);

    Scheduler& scheduler_;
    QVariantMap root_;
    QHash<QString, QList<WatchCallback>> watchers_;
    quint64 keyCounter_ = 0;
    std::optional<QString> readError_;
};
