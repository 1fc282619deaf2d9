/*
 * Gives `ItemEditor` its shopping-specific hooks. The rows come from the store's shopping list.
 * `loadRow()` fills the fields from a row's cells: 0 is the name, 1 the store, 2 the quantity and
 * 3 the section. `savedRow()` writes the fields back into the row, growing rows that are too
 * short.
 */
#include "shopping/ShoppingEditModel.h"

#include "platform/AssignAndNotify.h"
#include "shopping/ShoppingRows.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

ShoppingEditModel::ShoppingEditModel(MealPlan& store, QStringList sections, QObject* parent)
    : ItemEditor(store, std::move(sections), parent) {}

void ShoppingEditModel::setShowStore(bool value) {
    assignAndNotify(this, showStore_, value, &ShoppingEditModel::showStoreChanged);
}

void ShoppingEditModel::setStore(const QString& value) {
    assignAndNotify(this, store_, value, &ShoppingEditModel::storeChanged);
}

const Table& ShoppingEditModel::rows() const {
    return mealPlan().shoppingList();
}

const QStringList& ShoppingEditModel::rowIds() const {
    return mealPlan().shoppingIds();
}

void ShoppingEditModel::setRows(const Table& rows, const QStringList& ids) {
    mealPlan().setShoppingList(rows, ids);
}

void ShoppingEditModel::clearFields() {
    setStore(QString());
}

void ShoppingEditModel::loadRow(const Row& row) {
    setItem(row.value(0));
    // An empty quantity cell leaves the quantity field as `ItemEditor` set it.
    if (row.size() > 2 && !row.at(2).isEmpty()) {
        setQuantity(row.at(2));
    }
    if (row.size() >= 2) {
        setStore(row.at(1));
    }
    // A section is read only from a cell containing ';', as in "null;Dairy" or ";Dairy".
    if (row.size() > 3 && row.at(3).contains(u';')) {
        setSelectedCategory(sectionIndexOf(ShoppingRows::section(row)));
    }
}

Row ShoppingEditModel::savedRow(Row row) const {
    row[0] = typedText(item());
    const QString store = typedText(store_);
    const QString quantity = typedText(this->quantity());
    // The editor writes ";" + name, where the add writes "null;" + name; both read back alike.
    const std::optional<QString> section = chosenSection();
    const QString sectionText = section ? u';' + *section : QString();
    // Short rows are grown to three cells, and a section cell is added only when one is chosen.
    // For example, ["milk", "corner"] with "Dairy" chosen becomes ["milk", store, quantity,
    // ";Dairy"]. Rows of four or more cells get cell 3 overwritten, to empty when no section is
    // chosen, and later cells such as the image are kept.
    switch (row.size()) {
    case 1:
        row << store << quantity;
        break;
    case 2:
        row[1] = store;
        row << quantity;
        break;
    case 3:
        row[1] = store;
        row[2] = quantity;
        break;
    default:
        row[1] = store;
        row[2] = quantity;
        row[3] = sectionText;
        return row;
    }
    if (section) {
        row << sectionText;
    }
    return row;
}
