#pragma once

#include "store/StoreTypes.h"

#include <QList>
#include <QString>

// One displayed at-home item; the row operations find its row again by `id`.
struct FridgeItem {
    QString name;
    QString quantity;
    QString id; // the row's id; empty when the rows were grouped without ids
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
// section comes first), items in row order inside each group, unused sections left out. `ids` are
// the rows' ids in row order (none: the items carry no id).
QList<FridgeGroup> groupFridgeRows(const Table& rows, const QStringList& ids = {});

// Index of the first row with exactly this name and quantity, or -1 (a name as typed).
int findFridgeRow(const Table& rows, const QString& name, const QString& quantity);
