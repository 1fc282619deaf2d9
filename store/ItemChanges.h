#pragma once

#include "store/StoreTypes.h"

// What one assignment changed in the shopping list or in what is at home, by item id. Views
// that show the items apply it to what they show instead of rebuilding it from the whole table.
struct ItemChanges {
    // An item and its row: in the new table for added and changed items, in the old one for
    // removed items.
    struct Item {
        QString id;
        int row;
        bool operator==(const Item&) const = default;
    };
    QList<Item> added;   // by row
    QList<Item> changed; // items whose row texts differ, by row
    QList<Item> removed; // by row
    // Items on both sides that stand in another order than before; a view then rebuilds.
    bool reordered = false;

    bool isEmpty() const {
        return added.isEmpty() && changed.isEmpty() && removed.isEmpty() && !reordered;
    }
    qsizetype size() const { return added.size() + changed.size() + removed.size(); }

    // The changes from the rows `before` (ids `idsBefore`) to `after` (ids `idsAfter`).
    static ItemChanges between(const Table& before, const QStringList& idsBefore,
                               const Table& after, const QStringList& idsAfter);
};
