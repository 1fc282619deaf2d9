#pragma once

#include "store/StoreTypes.h"

#include <QList>
#include <QString>

// One displayed at-home item. Rows are found again by name and quantity; the list view's rows
// keep their own stable keys.
struct FridgeItem {
    QString name;
    QString quantity;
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
