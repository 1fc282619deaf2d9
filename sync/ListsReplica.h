#pragma once

#include "store/MealPlanSnapshot.h"
#include "sync/NameListReplica.h"
#include "sync/TableReplica.h"

#include <QJsonObject>

// Every list of the user as one replica that merges: the shopping list and what is at home (items
// with ids), the store names, both section lists and the suggestions (names), and the history (one
// value). A new phone's replica is empty; lists that were in the files before there was a replica
// are taken in with ids derived from their content and the earliest clock, so two phones that had
// the same lists agree on them.
class ListsReplica {
public:
    bool operator==(const ListsReplica& other) const = default;

    // Gives rows read from the files the ids of the replica's items (in order of equal rows);
    // lists the replica has never heard of are taken in first (lists saved before there was a
    // replica, or a new phone's defaults), with the same ids and clocks on every phone.
    void identify(MealPlanSnapshot& loaded);
    // Records the phone's lists as they are now, with fresh clocks for what changed. Ids of items
    // brought back (undo) are renewed in `state`. Returns whether anything changed.
    bool recordLocal(MealPlanSnapshot& state, HybridClock& clock);
    bool merge(const ListsReplica& other);
    // Writes the lists the replica knows into `state` (ids included); lists it has never heard
    // of stay as they are.
    void applyTo(MealPlanSnapshot& state) const;
    // Forgets removals older than this, on every list.
    void dropTombstonesBefore(qint64 wallMillis);
    Hlc latestClock() const;

    TableReplica shopping;
    TableReplica fridge;
    NameListReplica stores;
    NameListReplica shoppingSections;
    NameListReplica fridgeSections;
    NameListReplica suggestions;
    Table history;
    Hlc historyClock;

    QJsonObject toJson() const;
    static ListsReplica fromJson(const QJsonObject& json);
};
