#include "shopping/ShoppingEditModel.h"

#include "shopping/ShoppingRows.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

ShoppingEditModel::ShoppingEditModel(QObject* parent) : QObject(parent) {}

void ShoppingEditModel::setSections(const QStringList& sections) {
    sections_ = sections;
    Q_EMIT sectionsChanged();
}

#define KESTROVA_EDIT_SETTER(setter, member, type, signal)                                         \
    void ShoppingEditModel::setter(type value) {                                                   \
        if (member == value) {                                                                     \
            return;                                                                                \
        }                                                                                          \
        member = value;                                                                            \
        Q_EMIT signal();                                                                           \
    }
KESTROVA_EDIT_SETTER(setShowStore, showStore_, bool, showStoreChanged)
KESTROVA_EDIT_SETTER(setIndex, index_, int, indexChanged)
KESTROVA_EDIT_SETTER(setItem, item_, const QString&, itemChanged)
KESTROVA_EDIT_SETTER(setQuantity, quantity_, const QString&, quantityChanged)
KESTROVA_EDIT_SETTER(setStore, store_, const QString&, storeChanged)
KESTROVA_EDIT_SETTER(setSelectedCategory, selectedCategory_, int, selectedCategoryChanged)
#undef KESTROVA_EDIT_SETTER

bool ShoppingEditModel::designatesRow() const {
    return mealPlan_ && index_ >= 0 && index_ < mealPlan_->shoppingList().size();
}

bool ShoppingEditModel::load() {
    setItem(QString());
    setQuantity(QString());
    setStore(QString());
    setSelectedCategory(0);
    if (!designatesRow()) {
        Q_EMIT closeRequested();
        return false;
    }
    const Row row = mealPlan_->shoppingList().at(index_);
    setItem(row.value(0));
    if (row.size() > 2 && !row.at(2).isEmpty()) {
        setQuantity(row.at(2));
    }
    if (row.size() >= 2) {
        setStore(row.at(1));
    }
    if (row.size() > 3 && row.at(3).contains(u';')) {
        setSelectedCategory(std::max<int>(0, int(sections_.indexOf(ShoppingRows::section(row)))));
    }
    return true;
}

void ShoppingEditModel::save() {
    if (!designatesRow()) {
        Q_EMIT closeRequested();
        return;
    }
    Row row = mealPlan_->shoppingList().at(index_);
    if (row.isEmpty()) {
        row.append(QString());
    }
    row[0] = typedText(item_);
    const QString store = typedText(store_);
    const QString quantity = typedText(quantity_);
    // The editor writes ";" + name, where the add writes "null;" + name; both read back alike.
    const bool hasSection = selectedCategory_ > 0 && selectedCategory_ < sections_.size();
    const QString sectionText = hasSection ? u';' + sections_.at(selectedCategory_) : QString();
    switch (row.size()) {
    case 1:
        row << store << quantity;
        if (hasSection) {
            row << sectionText;
        }
        break;
    case 2:
        row[1] = store;
        row << quantity;
        if (hasSection) {
            row << sectionText;
        }
        break;
    case 3:
        row[1] = store;
        row[2] = quantity;
        if (hasSection) {
            row << sectionText;
        }
        break;
    default:
        row[1] = store;
        row[2] = quantity;
        row[3] = sectionText;
        break;
    }
    Table list = mealPlan_->shoppingList();
    list[index_] = row;
    mealPlan_->setShoppingList(list);
    mealPlan_->save(mealPlan_->standardCompletion());
    Q_EMIT closeRequested();
}
