#pragma once

#include "store/StoreTypes.h"

#include <QList>
#include <QString>
#include <QVariantList>

// One displayed at-home item. `id` is drawn anew at each regroup; it only gives list rows an
// identity and never leads back to a store row (rows are found again by name and quantity).
struct FridgeItem {
    QString name;
    QString quantity;
    QString id;
};

// The at-home items of one section; the empty name holds the items without section.
struct FridgeGroup {
    QString name;
    QList<FridgeItem> items;
};

// Reads the cells of an at-home row [name, quantity, section]; a missing cell reads as empty.
QString fridgeRowName(const Row& row);
QString fridgeRowQuantity(const Row& row);
QString fridgeRowSection(const Row& row);

// Groups the rows by section: groups sorted by name in code-point order (so the group without
// section comes first), items in row order inside each group, unused sections left out.
QList<FridgeGroup> groupFridgeRows(const Table& rows);

// Index of the first row with exactly this name and quantity, or -1.
int findFridgeRow(const Table& rows, const QString& name, const QString& quantity);

// The groups as QML reads them: [{name, items: [{name, quantity, id}]}].
QVariantList fridgeGroupsToVariant(const QList<FridgeGroup>& groups);
