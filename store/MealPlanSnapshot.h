#pragma once

#include "store/StateStamp.h"
#include "store/StoreTypes.h"

#include <QString>

#include <optional>

// The plain value copy of the store that background work owns: the ten list fields, the user,
// the connections and when the lists were saved. A snapshot never shares state with the live store.
struct MealPlanSnapshot {
    Table oldShoppingList;
    Table shoppingList;
    Table fridgeList;
    // The ids of the rows of `shoppingList` and `fridgeList`, in the same order (store/ItemIds.h).
    QStringList shoppingIds;
    QStringList fridgeIds;
    TextList stores;
    TextList shoppingSections;
    TextList fridgeSections;
    TextList shoppingSuggestions;
    Mapping sectionMapping;
    Mapping imageMapping;
    Mapping imageSyncMapping;

    std::optional<QString> uid;
    TextList connections;
    // Whether `connections` comes from the connections watcher (false until its first pass).
    bool connectionsKnown = false;
    qint64 internalTimestamp = 0;
    qint64 internalMillis = 0; // the same moment in milliseconds, see StateStamp

    StateStamp internalStamp() const { return {internalTimestamp, internalMillis}; }
};

// The undo stack: loaded states, the most recent first.
struct MealPlanStack {
    QList<MealPlanSnapshot> items;
};
