#include "home/FridgeEditModel.h"

#include "store/MealPlan.h"
#include "store/TextHelpers.h"

FridgeEditModel::FridgeEditModel(MealPlan& store, QObject* parent)
    : ItemEditor(store, {noSection}, parent) {}

QStringList FridgeEditModel::offeredSections() const {
    QStringList offer{noSection};
    for (const QString& section : mealPlan().fridgeSections()) {
        if (!section.isEmpty() && !offer.contains(section)) {
            offer.append(section);
        }
    }
    return offer;
}

const Table& FridgeEditModel::rows() const {
    return mealPlan().fridgeList();
}

const QStringList& FridgeEditModel::rowIds() const {
    return mealPlan().fridgeIds();
}

void FridgeEditModel::setRows(const Table& rows, const QStringList& ids) {
    mealPlan().setFridgeList(rows, ids);
}

void FridgeEditModel::loadRow(const Row& row) {
    setItem(row.value(0));
    if (row.size() > 1) {
        setQuantity(row.at(1));
    }
    if (row.size() > 2) {
        // A section the list no longer has is offered too, so it survives the edit.
        setSelectedCategory(offerSection(row.at(2)));
    }
}

// A row of three or more cells keeps its extra cells and gets an empty section cell when none is
// chosen. A shorter row grows only as far as needed: ["Milk"] saved with quantity "2" and no
// section becomes ["Milk", "2"], with no trailing empty cell.
Row FridgeEditModel::savedRow(Row row) const {
    row[0] = typedText(item());
    const QString quantity = typedText(this->quantity());
    const std::optional<QString> section = chosenSection();
    if (row.size() >= 3) {
        row[1] = quantity;
        row[2] = section.value_or(QString());
        return row;
    }
    if (row.size() == 1) {
        row.append(quantity);
    } else {
        row[1] = quantity;
    }
    if (section) {
        row.append(*section);
    }
    return row;
}
