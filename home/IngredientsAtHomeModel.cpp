#include "home/IngredientsAtHomeModel.h"

#include "app/AppServices.h"
#include "lists/SectionPicker.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

namespace {
const QStringList editorSectionKeys{QStringLiteral("sec1"), QStringLiteral("sec2"),
                                    QStringLiteral("sec3")};

template <typename List, typename Value> List appended(List list, const Value& value) {
    list.append(value);
    return list;
}
} // namespace

IngredientsAtHomeModel::IngredientsAtHomeModel(QObject* parent) : QObject(parent) {}

template <typename T>
bool IngredientsAtHomeModel::assign(T& field, const T& value,
                                    void (IngredientsAtHomeModel::*changed)()) {
    if (field == value) {
        return false;
    }
    field = value;
    Q_EMIT(this->*changed)();
    return true;
}

void IngredientsAtHomeModel::setStore(MealPlan* store) {
    if (store_ == store) {
        return;
    }
    if (store_) {
        disconnect(store_, nullptr, this, nullptr);
    }
    store_ = store;
    if (store_) {
        // Lists replaced from the files (startup load, messages from connected users).
        connect(store_, &MealPlan::shoppingUpdatedChanged, this, [this] {
            if (store_->shoppingUpdated()) {
                regroupFridgeItems();
            }
        });
        // The picker hides while the store is busy and comes back with a repaired selection.
        connect(store_, &MealPlan::isDownloadingChanged, this,
                [this] { syncSectionPicker(store_->isDownloading()); });
    }
    Q_EMIT storeChanged();
}

void IngredientsAtHomeModel::setServices(AppServices* services) {
    if (services_ == services) {
        return;
    }
    services_ = services;
    Q_EMIT servicesChanged();
}

void IngredientsAtHomeModel::setNewIngredient(const QString& value) {
    if (assign(newIngredient_, value, &IngredientsAtHomeModel::newIngredientChanged)) {
        filterSuggestions();
    }
}

void IngredientsAtHomeModel::setNewQuantity(const QString& value) {
    assign(newQuantity_, value, &IngredientsAtHomeModel::newQuantityChanged);
}

void IngredientsAtHomeModel::setFilteredIngredients(const QStringList& value) {
    assign(filteredIngredients_, value, &IngredientsAtHomeModel::filteredIngredientsChanged);
}

void IngredientsAtHomeModel::setNewIngredientFocused(bool value) {
    assign(newIngredientFocused_, value, &IngredientsAtHomeModel::newIngredientFocusedChanged);
}

void IngredientsAtHomeModel::setIsShowingScanner(bool value) {
    assign(isShowingScanner_, value, &IngredientsAtHomeModel::isShowingScannerChanged);
}

void IngredientsAtHomeModel::setBarcode(const QString& value) {
    assign(barcode_, value, &IngredientsAtHomeModel::barcodeChanged);
}

void IngredientsAtHomeModel::setShowBarcodeToast(bool value) {
    assign(showBarcodeToast_, value, &IngredientsAtHomeModel::showBarcodeToastChanged);
}

void IngredientsAtHomeModel::setProductGuess(const QString& value) {
    assign(productGuess_, value, &IngredientsAtHomeModel::productGuessChanged);
}

void IngredientsAtHomeModel::setShowProductGuess(bool value) {
    assign(showProductGuess_, value, &IngredientsAtHomeModel::showProductGuessChanged);
}

void IngredientsAtHomeModel::setSelectedCategory(int value) {
    assign(selectedCategory_, value, &IngredientsAtHomeModel::selectedCategoryChanged);
}

void IngredientsAtHomeModel::setEditIndex(int value) {
    assign(editIndex_, value, &IngredientsAtHomeModel::editIndexChanged);
}

void IngredientsAtHomeModel::setShowEditPopover(bool value) {
    const bool closing = showEditPopover_ && !value;
    assign(showEditPopover_, value, &IngredientsAtHomeModel::showEditPopoverChanged);
    if (closing) {
        regroupFridgeItems();
    }
}

void IngredientsAtHomeModel::setShowCategoriesSheet(bool value) {
    assign(showCategoriesSheet_, value, &IngredientsAtHomeModel::showCategoriesSheetChanged);
}

void IngredientsAtHomeModel::setCategoryText(const QString& value) {
    assign(categoryText_, value, &IngredientsAtHomeModel::categoryTextChanged);
}

void IngredientsAtHomeModel::setSectionIdices(const QList<int>& value) {
    assign(sectionIdices_, value, &IngredientsAtHomeModel::sectionIdicesChanged);
}

QStringList IngredientsAtHomeModel::editorSections() const {
    QStringList sections{noSection};
    for (const QString& key : editorSectionKeys) {
        sections.append(services_ ? services_->tr(key) : key);
    }
    return sections;
}

void IngredientsAtHomeModel::screenShown() {
    QString label =
        services_ ? services_->tr(QStringLiteral("scan_barcode")) : QStringLiteral("scan_barcode");
    label.remove(QStringLiteral("<u>")).remove(QStringLiteral("</u>"));
    assign(barCodeScanText_, label, &IngredientsAtHomeModel::barCodeScanTextChanged);
    regroupFridgeItems();
    if (store_) {
        syncSectionPicker(store_->isDownloading());
    }
}

void IngredientsAtHomeModel::regroupFridgeItems() {
    groups_ = store_ ? groupFridgeRows(store_->fridgeList()) : QList<FridgeGroup>();
    Q_EMIT fridgeListChanged();
}

void IngredientsAtHomeModel::saveStore() {
    store_->save(store_->standardCompletion());
}

void IngredientsAtHomeModel::addFridgeItem() {
    if (!store_ || newIngredient_.isEmpty()) {
        return;
    }
    const QString name = typedText(newIngredient_);
    if (!barcode_.isEmpty()) {
        Q_EMIT barcodeGuessTyped(barcode_, name);
        setBarcode(QString());
    }
    Row row{name, typedText(newQuantity_)};
    // An index outside the list (the list shrank since the picker was synced) adds without
    // section; "[none]" itself is never written into a row.
    const TextList& sections = store_->fridgeSections();
    if (selectedCategory_ > 0 && selectedCategory_ < sections.size() &&
        sections.at(selectedCategory_) != noSection) {
        row.append(sections.at(selectedCategory_));
    }
    store_->setFridgeList(appended(store_->fridgeList(), row));
    if (!store_->shoppingSuggestions().contains(name)) {
        store_->setShoppingSuggestions(appended(store_->shoppingSuggestions(), name));
    }
    saveStore();
    regroupFridgeItems();
    setNewIngredient(QString());
    setNewQuantity(QString());
}

int IngredientsAtHomeModel::findFridgeRow(const QString& name, const QString& quantity) const {
    return store_ ? ::findFridgeRow(store_->fridgeList(), name, quantity) : -1;
}

bool IngredientsAtHomeModel::deleteFridgeItem(const QString& name, const QString& quantity) {
    const int index = findFridgeRow(name, quantity);
    if (index < 0) {
        return false;
    }
    Table rows = store_->fridgeList();
    rows.removeAt(index);
    store_->setFridgeList(rows);
    saveStore();
    regroupFridgeItems();
    return true;
}

bool IngredientsAtHomeModel::moveFridgeItemToShoppingList(const QString& name,
                                                          const QString& quantity) {
    const int index = findFridgeRow(name, quantity);
    if (index < 0) {
        return false;
    }
    const Row& fridgeRow = store_->fridgeList().at(index);
    const QString itemName = fridgeRowName(fridgeRow);
    const QString key = lowercaseKey(itemName);
    // The shopping list remembers a section and a photo per name; the row takes both over.
    const auto section = store_->sectionMapping().constFind(key);
    const QString sectionCell =
        section != store_->sectionMapping().cend() ? QStringLiteral(";") + *section : QString();
    Row shoppingRow{itemName, QString(), fridgeRowQuantity(fridgeRow), sectionCell};
    const auto image = store_->imageMapping().constFind(key);
    if (image != store_->imageMapping().cend()) {
        shoppingRow.append(*image);
    }
    if (!store_->shoppingSuggestions().contains(itemName)) {
        store_->setShoppingSuggestions(appended(store_->shoppingSuggestions(), itemName));
    }
    store_->setShoppingList(appended(store_->shoppingList(), shoppingRow));
    // The delete's save covers both changes.
    return deleteFridgeItem(name, quantity);
}

void IngredientsAtHomeModel::editFridgeItem(const QString& name, const QString& quantity) {
    setEditIndex(findFridgeRow(name, quantity));
    setShowEditPopover(true);
}

void IngredientsAtHomeModel::syncSectionPicker(bool downloading) {
    if (!store_) {
        setSectionIdices({});
        return;
    }
    int selected = selectedCategory_;
    const QList<int> indices =
        SectionPicker::sync(downloading, store_->fridgeSections(), selected, categoryText_);
    setSelectedCategory(selected);
    setSectionIdices(indices);
}

void IngredientsAtHomeModel::filterSuggestions() {
    if (!store_) {
        setFilteredIngredients({});
        return;
    }
    QPointer<IngredientsAtHomeModel> self(this);
    suggestionFilter_.filter(store_->context().scheduler, store_->shoppingSuggestions(),
                             newIngredient_, [self](const QStringList& matches) {
                                 if (self) {
                                     self->setFilteredIngredients(matches);
                                 }
                             });
}

void IngredientsAtHomeModel::addButtonPressed() {
    addFridgeItem();
    setNewIngredientFocused(true);
}

void IngredientsAtHomeModel::chooseSuggestion(const QString& suggestion) {
    setNewIngredient(suggestion);
    setNewIngredientFocused(false);
}

void IngredientsAtHomeModel::scanButtonPressed() {
    setIsShowingScanner(true);
    Q_EMIT scanRequested();
}

void IngredientsAtHomeModel::openSectionSheet() {
    if (!store_) {
        return;
    }
    const TextList& sections = store_->fridgeSections();
    const bool valid = selectedCategory_ >= 0 && selectedCategory_ < sections.size();
    setCategoryText(valid ? sections.at(selectedCategory_) : QString());
    setShowCategoriesSheet(true);
}
