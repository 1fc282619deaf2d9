#pragma once

#include "sync/HybridClock.h"
#include "sync/ListsReplica.h"
#include "sync/SenderMemory.h"

#include <QHash>

class Documents;
class Scheduler;

// This phone's replica of the signed-in user's lists, its clock and what senders without
// metadata sent last, kept in the profile beside the list files ("sync-state.json"). Lives on
// the main thread; every change is written behind on the background queue.
class LocalReplica {
public:
    static inline const QString fileName = QStringLiteral("sync-state.json");
    // Removals are remembered this long, so a phone away for less never brings an item back.
    static constexpr qint64 tombstoneLifetimeMillis = 60LL * 24 * 60 * 60 * 1000;

    // `wallClock` gives the phone's own time in milliseconds.
    LocalReplica(Documents& documents, Scheduler& scheduler, const Scheduler& wallClock);

    // The replica of `uid`: the one in the file when it is that user's, else a new one.
    void open(const QString& uid);
    const QString& uid() const { return uid_; }
    const QString& device() const { return device_; }

    ListsReplica& lists() { return lists_; }
    HybridClock& clock() { return clock_; }
    SenderLists& sender(const QString& uid) { return senders_[uid]; }
    const QHash<QString, SenderLists>& senders() const { return senders_; }
    void setSenders(const QHash<QString, SenderLists>& senders) { senders_ = senders; }

    // Merges what another replica knows and moves the clock past it. Returns whether anything
    // changed.
    bool merge(const ListsReplica& other);
    // Writes the replica behind, on the background queue.
    void save();

private:
    Documents& documents_;
    Scheduler& scheduler_;
    QString uid_;
    QString device_;
    ListsReplica lists_;
    HybridClock clock_;
    QHash<QString, SenderLists> senders_;
};
