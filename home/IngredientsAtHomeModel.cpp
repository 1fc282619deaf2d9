/*
 * Implements the at-home tab on top of ListTab. The store's fridge rows and ids are grouped by
 * section and, when a section order is set, arranged in that order. The flat id list of that
 * grouping sets the order of the shown list. Each row action finds its row again by item id and
 * does nothing when the row is gone. Each change to the store runs inside a MealPlan::UserChange
 * and is followed by saveStore.
 */
#include "home/IngredientsAtHomeModel.h"

#include "lists/SectionOrder.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

IngredientsAtHomeModel::IngredientsAtHomeModel(const ListContext& context, QObject* parent)
    : ListTab(context, SectionSheetModel::Fridge, ItemTable::AtHome, {"name", "quantity"}, parent) {
    // The editor is a Qt child of the tab, so it is deleted with the tab.
    editor_ = new FridgeEditModel(context.store, this);
    setEditor(*editor_);
    regroup();
}

// Ids in display order: groups in code-point order or the user's section order, and items in row
// order inside each group.
QStringList IngredientsAtHomeModel::groupedIds() const {
    QList<FridgeGroup> groups = groupFridgeRows(store().fridgeList(), store().fridgeIds());
    if (const std::optional<TextList> order = sectionOrder()) {
        SectionOrder::arrange(groups, *order);
    }
    QStringList ids;
    for (const FridgeGroup& group : groups) {
        for (const FridgeItem& item : group.items) {
            ids.append(item.id);
        }
    }
    return ids;
}

// Every row is shown; the two texts follow the order of RowRole, name before quantity.
std::optional<GroupedItem> IngredientsAtHomeModel::shownItem(const Row& row,
                                                             const QString& id) const {
    return GroupedItem{id, fridgeRowSection(row), {fridgeRowName(row), fridgeRowQuantity(row)}};
}

void IngredientsAtHomeModel::saveStore() {
    store().save(store().standardCompletion());
}

void IngredientsAtHomeModel::addFridgeItem() {
    EntryRow& entry = *this->entry();
    if (!entry.hasName()) {
        return;
    }
    const MealPlan::UserChange change(store());
    const QString name = typedText(entry.newIngredient());
    scan()->takePendingCode(name);
    Row row{name, typedText(entry.newQuantity())};
    // "[none]" itself is never written into a row, even as the name of a later section.
    const int category = entry.chosenSection();
    // Index 0 is "[none]". chosenSection already gives 0 for a selection past the end of the list,
    // so at() stays in range.
    if (category > 0 && entry.sections().at(category) != noSection) {
        row.append(entry.sections().at(category));
    }
    MealPlan& store = this->store();
    store.setFridgeList(store.fridgeList() + Table{row});
    // A new name joins the suggestions once, so later filtering in the entry row can offer it.
    if (!store.shoppingSuggestions().contains(name)) {
        store.setShoppingSuggestions(store.shoppingSuggestions() + QStringList{name});
    }
    saveStore();
    // The fields are cleared only after the row is stored and saved.
    entry.clearFields();
}

bool IngredientsAtHomeModel::deleteFridgeItem(const QString& itemId) {
    const int index = store().fridgeRowOf(itemId);
    if (index < 0) {
        return false;
    }
    const MealPlan::UserChange change(store());
    Table rows = store().fridgeList();
    // Rows and ids are removed at the same index, so they stay paired in setFridgeList.
    rows.removeAt(index);
    QStringList ids = store().fridgeIds();
    ids.removeAt(index);
    store().setFridgeList(rows, ids);
    saveStore();
    return true;
}

bool IngredientsAtHomeModel::moveFridgeItemToShoppingList(const QString& itemId) {
    const int index = store().fridgeRowOf(itemId);
    if (index < 0) {
        return false;
    }
    MealPlan& store = this->store();
    const MealPlan::UserChange change(store); // the add and the delete: one step
    const Row& fridgeRow = store.fridgeList().at(index);
    const QString itemName = fridgeRowName(fridgeRow);
    const QString key = lowercaseKey(itemName);
    // The shopping list remembers a section and a photo per name; the row takes both over.
    const auto section = store.sectionMapping().constFind(key);
    // The shopping row is [name, empty cell, quantity, section cell, photo when one is known]. A
    // section "Dairy" remembered under the name's key gives the cell ";Dairy"; without one the
    // cell is empty.
    const QString sectionCell =
        section != store.sectionMapping().cend() ? QStringLiteral(";") + *section : QString();
    Row shoppingRow{itemName, QString(), fridgeRowQuantity(fridgeRow), sectionCell};
    const auto image = store.imageMapping().constFind(key);
    if (image != store.imageMapping().cend()) {
        shoppingRow.append(*image);
    }
    if (!store.shoppingSuggestions().contains(itemName)) {
        store.setShoppingSuggestions(store.shoppingSuggestions() + QStringList{itemName});
    }
    store.setShoppingList(store.shoppingList() + Table{shoppingRow});
    // The delete's save covers both changes.
    return deleteFridgeItem(itemId);
}

void IngredientsAtHomeModel::editFridgeItem(const QString& itemId) {
    editor_->open(store().fridgeRowOf(itemId));
}
