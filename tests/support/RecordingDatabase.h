#pragma once

#include "platform/InMemoryDatabase.h"

#include <QStringList>

// The in-memory tree, with a log of every path read, written and removed.
class RecordingDatabase final : public RealtimeDatabase {
public:
    explicit RecordingDatabase(Scheduler& scheduler) : tree(scheduler) {}

    QString newKey() override { return tree.newKey(); }
    void setValue(const QString& path, const QVariant& value) override {
        writes << path;
        tree.setValue(path, value);
    }
    void removeValue(const QString& path) override {
        removals << path;
        tree.removeValue(path);
    }
    void readOnce(const QString& path, ReadCompletion completion) override {
        reads << path;
        tree.readOnce(path, std::move(completion));
    }
    void watch(const QString& path, WatchCallback callback) override {
        tree.watch(path, std::move(callback));
    }
    void removeAllWatchers(const QString& path) override { tree.removeAllWatchers(path); }

    InMemoryDatabase tree;
    QStringList reads;
    QStringList writes;
    QStringList removals;
};
