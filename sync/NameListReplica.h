#pragma once

#include "store/StoreTypes.h"
#include "sync/HybridClock.h"

#include <QHash>
#include <QJsonObject>

// A list of names (store names, sections, suggestions) as a replica that merges: per name the
// clock it was last added and the clock it was last removed, present while the add is the later;
// and the list's order as one value with the clock of its last change. Names the order does not
// know yet follow it, by the time they were added.
class NameListReplica {
public:
    bool operator==(const NameListReplica& other) const = default;

    // Records the phone's list as it is now. Returns whether anything changed.
    bool recordLocal(const TextList& names, HybridClock& clock);
    bool merge(const NameListReplica& other);
    TextList names() const;
    bool contains(const QString& name) const;

    // What a received change says of one name or of the order (merge rules).
    bool mergeAdded(const QString& name, const Hlc& clock);
    bool mergeRemoved(const QString& name, const Hlc& clock);
    bool mergeOrder(const TextList& order, const Hlc& clock);

    const QHash<QString, Hlc>& added() const { return added_; }
    const QHash<QString, Hlc>& removed() const { return removed_; }
    const Hlc& orderClock() const { return orderClock_; }
    void dropTombstonesBefore(qint64 wallMillis);
    Hlc latestClock() const;

    QJsonObject toJson() const;
    static NameListReplica fromJson(const QJsonObject& json);

private:
    QHash<QString, Hlc> added_;
    QHash<QString, Hlc> removed_;
    TextList order_;
    Hlc orderClock_;
};
