#pragma once

#include "home/FridgeEditModel.h"
#include "home/FridgeGroup.h"
#include "lists/ListTab.h"

// The at-home tab: the grouped list of the store's at-home rows (`fridgeList`) and the row
// operations: add, delete, move to the shopping list, edit. Every change goes to the store on the
// main thread and is followed by the store's `save`. The entry row, the scan state, the editor
// and the regrouping are the shared ones of ListTab.
//
// Rows of `fridgeList` have, beside their section and item id (which the row operations take
// back), the roles of `RowRole`.
class IngredientsAtHomeModel : public ListTab {
    Q_OBJECT
    Q_PROPERTY(FridgeEditModel* editor READ editor CONSTANT)
    Q_PROPERTY(GroupedListModel* fridgeList READ rows CONSTANT)

public:
    enum RowRole { NameRole = GroupedListModel::FirstTextRole, QuantityRole };

    explicit IngredientsAtHomeModel(const ListContext& context, QObject* parent = nullptr);

    FridgeEditModel* editor() const { return editor_; }

    Q_INVOKABLE void regroupFridgeItems() { regroup(); }
    // The "+" button, a found scan and an accepted guess.
    Q_INVOKABLE void addFridgeItem();
    // Row actions on a displayed item, named by its id. An item whose row is gone from the store
    // does nothing; the result says whether its row was found.
    Q_INVOKABLE bool deleteFridgeItem(const QString& itemId);
    Q_INVOKABLE bool moveFridgeItemToShoppingList(const QString& itemId);
    Q_INVOKABLE void editFridgeItem(const QString& itemId);

protected:
    QStringList groupedIds() const override;
    std::optional<GroupedItem> shownItem(const Row& row, const QString& id) const override;
    void addEntry() override { addFridgeItem(); }

private:
    void saveStore();

    FridgeEditModel* editor_;
};
