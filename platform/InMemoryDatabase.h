#pragma once

#include "platform/RealtimeDatabase.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

class Scheduler;

// The realtime tree held in memory, for unit tests and for running without a backend.
// Callbacks are delivered through the scheduler's main queue, as a real service would. A node's
// version is a hash of its value as canonical JSON, as kestrova-server computes it.
class InMemoryDatabase final : public RealtimeDatabase {
public:
    explicit InMemoryDatabase(Scheduler& scheduler);

    QString newKey() override;
    void setValue(const QString& path, const QVariant& value) override;
    void removeValue(const QString& path) override;
    void readOnce(const QString& path, ReadCompletion completion) override;
    void watch(const QString& path, WatchCallback callback) override;
    void removeAllWatchers(const QString& path) override;
    void setValue(const QString& path, const QVariant& value, WriteCompletion done) override;
    void updateChildren(const QString& path, const QVariantMap& children,
                        WriteCompletion done) override;
    void readVersioned(const QString& path, VersionedReadCompletion completion) override;
    void setValueIfUnchanged(const QString& path, const QVariant& value, const QString& version,
                             WriteCompletion done) override;

    // Direct access for tests.
    DatabaseSnapshot valueAt(const QString& path) const;
    QString versionAt(const QString& path) const;
    // When set, reads complete with this error.
    void failReadsWith(std::optional<Failure> error) { readError_ = std::move(error); }
    // Every watcher hears its node's current value again, as after its stream reconnected.
    void reconnectWatchers();
    // Acts as a client without a connection: acknowledged writes complete Unreachable,
    // fire-and-forget writes are lost, reads fail and watchers hear nothing. Once reachable
    // again, every watcher hears its node's current value, as after a reconnect.
    void setReachable(bool reachable);
    bool isReachable() const { return reachable_; }

private:
    // Why a read fails now: the server is away, or reads were told to fail; nothing otherwise.
    std::optional<Failure> readFailure() const;
    static QStringList segments(const QString& path);
    void store(const QStringList& parts, const QVariant& value);
    void complete(const WriteCompletion& done, WriteOutcome outcome);
    void notifyRelated(const QStringList& paths);
    void notifyWatchersOf(const QString& watchedPath);

    Scheduler& scheduler_;
    QVariantMap root_;
    QHash<QString, QList<WatchCallback>> watchers_;
    quint64 keyCounter_ = 0;
    std::optional<Failure> readError_;
    bool reachable_ = true;
};
