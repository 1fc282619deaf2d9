#include "home/FridgeEditModel.h"

#include "store/MealPlan.h"
#include "store/TextHelpers.h"

FridgeEditModel::FridgeEditModel(QObject* parent) : QObject(parent) {}

void FridgeEditModel::setStore(MealPlan* store) {
    if (store_ != store) {
        store_ = store;
        Q_EMIT storeChanged();
    }
}

void FridgeEditModel::setIndex(int value) {
    if (index_ != value) {
        index_ = value;
        Q_EMIT indexChanged();
    }
}

void FridgeEditModel::setItem(const QString& value) {
    if (item_ != value) {
        item_ = value;
        Q_EMIT itemChanged();
    }
}

void FridgeEditModel::setQuantity(const QString& value) {
    if (quantity_ != value) {
        quantity_ = value;
        Q_EMIT quantityChanged();
    }
}

void FridgeEditModel::setSelectedCategory(int value) {
    if (selectedCategory_ != value) {
        selectedCategory_ = value;
        Q_EMIT selectedCategoryChanged();
    }
}

void FridgeEditModel::setSections(const QStringList& value) {
    if (sections_ != value) {
        sections_ = value;
        Q_EMIT sectionsChanged();
    }
}

void FridgeEditModel::setNrOfSections(int value) {
    if (nrOfSections_ != value) {
        nrOfSections_ = value;
        Q_EMIT sectionsChanged();
    }
}

QStringList FridgeEditModel::offeredSections() const {
    return sections_.mid(0, std::clamp(nrOfSections_, 0, int(sections_.size())));
}

bool FridgeEditModel::indexIsRow() const {
    return store_ && index_ >= 0 && index_ < store_->fridgeList().size();
}

void FridgeEditModel::loadFridgeEdit() {
    // A fresh popover starts with empty fields.
    setItem(QString());
    setQuantity(QString());
    setSelectedCategory(0);
    if (!indexIsRow()) {
        Q_EMIT closeRequested();
        return;
    }
    const Row& row = store_->fridgeList().at(index_);
    setItem(row.value(0));
    if (row.size() > 1) {
        setQuantity(row.at(1));
    }
    if (row.size() > 2) {
        // A section the editor does not offer shows as "[none]".
        const int offered = int(offeredSections().indexOf(row.at(2)));
        setSelectedCategory(std::max(0, offered));
    }
}

void FridgeEditModel::saveFridgeEdit() {
    if (!indexIsRow()) {
        Q_EMIT closeRequested();
        return;
    }
    Row row = store_->fridgeList().at(index_);
    if (row.isEmpty()) {
        row.append(QString());
    }
    row[0] = typedText(item_);
    const QString quantity = typedText(quantity_);
    const QStringList offered = offeredSections();
    const bool hasSection = selectedCategory_ > 0 && selectedCategory_ < offered.size();
    const QString section = hasSection ? offered.at(selectedCategory_) : QString();
    if (row.size() == 1) {
        row.append(quantity);
        if (hasSection) {
            row.append(section);
        }
    } else if (row.size() == 2) {
        row[1] = quantity;
        if (hasSection) {
            row.append(section);
        }
    } else {
        row[1] = quantity;
        row[2] = section;
    }
    Table rows = store_->fridgeList();
    rows[index_] = row;
    store_->setFridgeList(rows);
    store_->save(store_->standardCompletion());
    Q_EMIT closeRequested();
}
