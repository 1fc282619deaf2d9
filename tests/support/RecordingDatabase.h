/*
 * Wraps an InMemoryDatabase and forwards each RealtimeDatabase call to it with the same arguments,
 * after appending the path to reads, writes or removals, so tests can check what traffic a
 * component produced. Key generation, watch registration and watcher removal are forwarded without
 * being logged.
 */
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
    void setValue(const QString& path, const QVariant& value, WriteCompletion done) override {
        writes << path;
        tree.setValue(path, value, std::move(done));
    }
    void updateChildren(const QString& path, const QVariantMap& children,
                        WriteCompletion done) override {
        // A multi-child update counts once in patches but logs one write per child as path/key;
        // for path "a" with children x and y, writes gains "a/x" and "a/y".
        ++patches;
        for (auto it = children.cbegin(); it != children.cend(); ++it) {
            writes << path + u'/' + it.key();
        }
        tree.updateChildren(path, children, std::move(done));
    }
    void readVersioned(const QString& path, VersionedReadCompletion completion) override {
        reads << path;
        tree.readVersioned(path, std::move(completion));
    }
    void setValueIfUnchanged(const QString& path, const QVariant& value, const QString& version,
                             WriteCompletion done) override {
        writes << path;
        tree.setValueIfUnchanged(path, value, version, std::move(done));
    }

    // Public so tests can seed or inspect the tree directly, past the logs.
    InMemoryDatabase tree;
    QStringList reads;
    QStringList writes;
    QStringList removals;
    int patches = 0; // requests that update several children at once
};
