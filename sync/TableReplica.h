#pragma once

#include "store/StoreTypes.h"
#include "sync/HybridClock.h"

#include <QHash>
#include <QJsonObject>

// One list of items with identity (the shopping list, or what is at home), as a replica that
// merges: per id the item's fields with the clocks of its creation and of its last change, and a
// tombstone with the clock of its removal once it is gone. A tombstone is final: bringing an item
// back (undo) makes a new item. Each field keeps the clock of its own last change, so one person
// renaming an item while another adds its photo keeps both. Merging is commutative, associative
// and idempotent.
class TableReplica {
public:
    struct Item {
        Row fields;
        Hlc created;
        // The latest change of any field.
        Hlc changed;
        // Per field the clock of its last change; empty when every field has `changed`, and a
        // field past its end has `changed` too.
        QList<Hlc> fieldChanged = {};

        Hlc fieldClock(qsizetype field) const {
            return field < fieldChanged.size() ? fieldChanged[field] : changed;
        }
        friend bool operator==(const Item& a, const Item& b) = default;
    };

    bool operator==(const TableReplica& other) const = default;

    // Records the phone's rows as they are now: ids the replica does not know are made, changed
    // fields are changed, ids no longer among the rows are removed. An id that was removed gets
    // a new one in `ids`. Returns whether anything changed.
    bool recordLocal(const Table& rows, QStringList& ids, HybridClock& clock);
    // Takes in everything `other` knows. Returns whether this replica changed.
    bool merge(const TableReplica& other);
    // The items in their order (by creation), with their ids.
    Table rows(QStringList* ids = nullptr) const;
    // The ids of `rows` (no ids yet, e.g. read from the files): rows equal to an item of the
    // replica take its id, in order; the others get new ids.
    QStringList identify(const Table& rows) const;
    // Forgets tombstones of removals made before `wallMillis`.
    void dropTombstonesBefore(qint64 wallMillis);

    const QHash<QString, Item>& items() const { return items_; }
    const QHash<QString, Hlc>& removed() const { return removed_; }
    // Inserts or replaces what is known of one id, as a received change says it (merge rules).
    bool mergeItem(const QString& id, const Item& item);
    bool mergeRemoval(const QString& id, const Hlc& removed);
    // The latest clock this replica holds.
    Hlc latestClock() const;

    QJsonObject toJson() const;
    static TableReplica fromJson(const QJsonObject& json);

private:
    QHash<QString, Item> items_;
    QHash<QString, Hlc> removed_;
};
