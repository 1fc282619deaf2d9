#include "shopping/ShoppingListModel.h"

#include "app/AppServices.h"
#include "lists/SectionPicker.h"
#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "shopping/ShoppingEditModel.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "store/TextFormat.h"
#include "store/TextHelpers.h"

ShoppingListModel::ShoppingListModel(QObject* parent)
    : QObject(parent)
    , editor_(new ShoppingEditModel(this)) {
    connect(editor_, &ShoppingEditModel::closeRequested, this,
            [this] { setShowEditPopover(false); });
    connect(this, &ShoppingListModel::showStoreChanged, editor_,
            [this] { editor_->setShowStore(showStore_); });
    connect(this, &ShoppingListModel::editIndexChanged, editor_,
            [this] { editor_->setIndex(editIndex_); });
}

// --- wiring ---------------------------------------------------------------------------------

void ShoppingListModel::setStore(MealPlan* store) {
    if (store_ == store) {
        return;
    }
    if (store_) {
        store_->disconnect(this);
    }
    store_ = store;
    editor_->setMealPlan(store);
    connectStore();
    Q_EMIT storeChanged();
}

void ShoppingListModel::connectStore() {
    if (!store_) {
        return;
    }
    // Lists replaced from the local files: start the grouping afresh.
    connect(store_, &MealPlan::shoppingUpdatedChanged, this, [this] {
        if (store_->shoppingUpdated()) {
            setSectionGrouping({});
            regroupShoppingItems();
        }
    });
    connect(store_, &MealPlan::isDownloadingChanged, this,
            [this] { syncShoppingSectionPicker(store_->isDownloading()); });
}

void ShoppingListModel::setServices(AppServices* services) {
    if (services_ == services) {
        return;
    }
    services_ = services;
    QStringList sections{noSection};
    for (const QString& key : LocalFiles::shoppingSectionKeys()) {
        sections.append(tr(key));
    }
    editor_->setSections(sections);
    Q_EMIT servicesChanged();
}

QString ShoppingListModel::tr(const QString& key) const {
    return services_ ? services_->tr(key) : key;
}

void ShoppingListModel::setDownloadPerformed(bool value) {
    if (downloadPerformed_ == value) {
        return;
    }
    downloadPerformed_ = value;
    Q_EMIT downloadPerformedChanged();
    if (value) {
        setSectionGrouping({});
        regroupShoppingItems();
    }
}

// --- screen events --------------------------------------------------------------------------

void ShoppingListModel::screenAppeared() {
    regroupShoppingItems();
    refreshOldShoppingItems();
}

void ShoppingListModel::headerShown() {
    if (services_ && services_->settings().contains(showStoreKey)) {
        setShowStore(services_->settings().value(showStoreKey).toBool());
    }
}

void ShoppingListModel::insertBarShown() {
    setBarCodeScanText(tr(QStringLiteral("scan_barcode"))
                           .remove(QStringLiteral("<u>"))
                           .remove(QStringLiteral("</u>")));
    syncShoppingSectionPicker(store_ && store_->isDownloading());
}

void ShoppingListModel::switchStore(bool on) {
    setShowStore(on);
    if (services_) {
        services_->settings().setValue(showStoreKey, on);
    }
}

void ShoppingListModel::openSectionSheet() {
    if (store_ && selectedCategory_ >= 0 && selectedCategory_ < store_->shoppingSections().size()) {
        setCategoryText(store_->shoppingSections().at(selectedCategory_));
    }
    setShowCategoriesSheet(true);
}

void ShoppingListModel::requestScan() {
    setIsShowingScanner(true);
    Q_EMIT scanRequested();
}

// --- operations -----------------------------------------------------------------------------

void ShoppingListModel::addShoppingItem() {
    if (!store_ || newIngredient_.isEmpty()) {
        return;
    }
    const QString name = typedText(newIngredient_);
    if (!barcode_.isEmpty()) {
        Q_EMIT barcodeGuessTyped(barcode_, name);
        setBarcode(QString());
    }
    Row row{name, showStore_ ? typedText(newStore_) : QString(), typedText(newQuantity_)};
    const QString key = lowercaseKey(name);
    const TextList& sections = store_->shoppingSections();
    // A selection outside the section list (the list shrank since the picker was built) counts
    // as no section.
    const int category =
        selectedCategory_ > 0 && selectedCategory_ < sections.size() ? selectedCategory_ : 0;
    if (category == 0) {
        const auto remembered = store_->sectionMapping().constFind(key);
        row.append(remembered != store_->sectionMapping().cend()
                       ? QStringLiteral("null;") + *remembered
                       : QString());
    } else {
        const QString section = sections.at(category);
        row.append(QStringLiteral("null;") + section);
        Mapping mapping = store_->sectionMapping();
        mapping.insert(key, section);
        store_->setSectionMapping(mapping);
    }
    const auto image = store_->imageMapping().constFind(key);
    if (image != store_->imageMapping().cend()) {
        row.append(*image);
    }
    if (!store_->shoppingSuggestions().contains(name)) {
        store_->setShoppingSuggestions(store_->shoppingSuggestions() + QStringList{name});
    }
    Table list = store_->shoppingList();
    list.append(row);
    store_->setShoppingList(list);

    store_->save(store_->standardCompletion());
    regroupShoppingItems();
    setNewStore(QString());
    setNewIngredient(QString());
    setNewQuantity(QString());
}

int ShoppingListModel::findShoppingRow(const QStringList& item, const QString& section) const {
    if (!store_ || item.size() < 2) {
        return -1;
    }
    const Table& rows = store_->shoppingList();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        if (ShoppingRows::section(row) == section && ShoppingRows::displayName(row) == item.at(0) &&
            ShoppingRows::store(row) == item.at(1)) {
            return int(i);
        }
    }
    // The section or store may have changed since the list was drawn.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        if (ShoppingRows::displayName(row) == item.at(0) ||
            ShoppingRows::cell(row, 0) == item.at(0)) {
            return int(i);
        }
    }
    return -1;
}

void ShoppingListModel::deleteItem(const QStringList& item, const QString& section) {
    const int index = findShoppingRow(item, section);
    if (index < 0) {
        return;
    }
    Table history = store_->oldShoppingList();
    if (history.isEmpty()) {
        setFirstShoppingItemAdded(true);
    }
    Table list = store_->shoppingList();
    const Row row = list.at(index);
    const QString name = lowercaseKey(row.value(0));
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (lowercaseKey(history.at(i).value(0)) == name) {
            history.removeAt(i);
            break;
        }
    }
    history.prepend(row);
    if (history.size() > TextFormat::historyLimit) {
        history.removeLast();
    }
    store_->setOldShoppingList(history);
    list.removeAt(index);
    store_->setShoppingList(list);

    store_->save(store_->standardCompletion());
    regroupShoppingItems();
    refreshOldShoppingItems();
}

void ShoppingListModel::moveToHome(const QStringList& item, const QString& section) {
    const int index = findShoppingRow(item, section);
    if (index < 0) {
        return;
    }
    const Row& row = store_->shoppingList().at(index);
    Table fridge = store_->fridgeList();
    fridge.append(Row{row.value(0), row.value(2)});
    store_->setFridgeList(fridge);
    deleteItem(item, section);
}

void ShoppingListModel::editItem(const QStringList& item, const QString& section) {
    setEditIndex(findShoppingRow(item, section));
    setShowEditPopover(true);
}

void ShoppingListModel::updateImageItem(const QStringList& item, const QString& section,
                                        const QVariant& image, bool withMessages) {
    const int index = findShoppingRow(item, section);
    if (index < 0) {
        regroupShoppingItems();
        return;
    }
    const bool hasImage = image.isValid() && !image.isNull();
    Table list = store_->shoppingList();
    Row& row = list[index];
    if (row.size() >= 5) {
        row[4] = hasImage ? image.toString() : QString();
    } else if (hasImage) {
        while (row.size() < 4) {
            row.append(QString());
        }
        row.append(image.toString());
    }
    store_->setShoppingList(list); // also when unchanged: the assignment notifies
    if (withMessages) {
        store_->save(store_->standardCompletion());
    } else {
        store_->saveLocally();
    }
    regroupShoppingItems();
}

void ShoppingListModel::regroupShoppingItems() {
    if (!store_ || !services_) {
        return;
    }
    auto stillNewest = latestGrouping_.begin();
    Scheduler& scheduler = services_->scheduler();
    QPointer<ShoppingListModel> self(this);
    scheduler.inBackground([&scheduler, self, stillNewest = std::move(stillNewest),
                            rows = store_->shoppingList(), showStore = showStore_,
                            filter = storeToFilter_]() mutable {
        QList<MyGroup> groups = ShoppingGrouping::group(rows, showStore, filter);
        scheduler.onMain(
            [self, stillNewest = std::move(stillNewest), groups = std::move(groups)]() mutable {
                if (self && stillNewest()) {
                    self->setSectionGrouping(std::move(groups));
                }
            });
    });
}

void ShoppingListModel::refreshOldShoppingItems() {
    if (!store_) {
        return;
    }
    QList<OldShoppingItem> items;
    items.reserve(store_->oldShoppingList().size());
    for (const Row& row : store_->oldShoppingList()) {
        items.append(OldShoppingItem::fromRow(row));
    }
    oldShoppingItems_ = items;
    Q_EMIT oldShoppingItemsChanged();
}

void ShoppingListModel::deleteOldItem(const OldShoppingItem& old) {
    if (!store_) {
        return;
    }
    Table history = store_->oldShoppingList();
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (OldShoppingItem::fromRow(history.at(i)) == old) {
            history.removeAt(i);
            store_->setOldShoppingList(history);
            break;
        }
    }
    refreshOldShoppingItems();
    // Written to the local files at once, so that a deleted entry does not come back after a
    // restart; connected users see it with the next shared save.
    store_->saveLocally();
}

void ShoppingListModel::addOldItem(const OldShoppingItem& old) {
    if (!store_) {
        return;
    }
    setNewIngredient(old.product);
    setNewStore(old.store);
    if (!old.section.isEmpty()) {
        setSelectedCategory(std::max<int>(0, int(store_->shoppingSections().indexOf(old.section))));
    }
    addShoppingItem();
    setNewIngredientFocused(false);
}

void ShoppingListModel::filterShoppingSuggestions() {
    if (!services_ || !store_) {
        setFilteredIngredients({});
        return;
    }
    QPointer<ShoppingListModel> self(this);
    suggestionFilter_.filter(services_->scheduler(), store_->shoppingSuggestions(), newIngredient_,
                             [self](const QStringList& matches) {
                                 if (self) {
                                     self->setFilteredIngredients(matches);
                                 }
                             });
}

void ShoppingListModel::syncShoppingSectionPicker(bool downloading) {
    int selected = selectedCategory_;
    const QList<int> indices = SectionPicker::sync(
        downloading, store_ ? store_->shoppingSections() : TextList{}, selected, categoryText_);
    setSelectedCategory(selected);
    setSectionIdices(indices);
}

// --- display copies -------------------------------------------------------------------------

QVariantList ShoppingListModel::sectionGroupingVariant() const {
    QVariantList list;
    list.reserve(sectionGrouping_.size());
    for (const MyGroup& group : sectionGrouping_) {
        list.append(group.toVariant());
    }
    return list;
}

QVariantList ShoppingListModel::listRows() const {
    QVariantList rows;
    for (const MyGroup& group : sectionGrouping_) {
        bool first = true;
        for (const ShoppingItem& item : group.items) {
            QVariantMap entry = item.toVariant();
            entry.insert(QStringLiteral("section"), group.name);
            entry.insert(QStringLiteral("firstInSection"), first);
            rows.append(entry);
            first = false;
        }
    }
    return rows;
}

QVariantList ShoppingListModel::oldShoppingItemsVariant() const {
    QVariantList list;
    list.reserve(oldShoppingItems_.size());
    for (const OldShoppingItem& item : oldShoppingItems_) {
        list.append(item.toVariant());
    }
    return list;
}

void ShoppingListModel::setSectionGrouping(QList<MyGroup> groups) {
    sectionGrouping_ = std::move(groups);
    Q_EMIT sectionGroupingChanged();
}

// --- plain fields ---------------------------------------------------------------------------

#define KESTROVA_FIELD_SETTER(setter, member, type, signal)                                        \
    void ShoppingListModel::setter(type value) {                                                   \
        if (member == value) {                                                                     \
            return;                                                                                \
        }                                                                                          \
        member = value;                                                                            \
        Q_EMIT signal();                                                                           \
    }
KESTROVA_FIELD_SETTER(setShowStore, showStore_, bool, showStoreChanged)
KESTROVA_FIELD_SETTER(setNewQuantity, newQuantity_, const QString&, newQuantityChanged)
KESTROVA_FIELD_SETTER(setNewStore, newStore_, const QString&, newStoreChanged)
KESTROVA_FIELD_SETTER(setSelectedCategory, selectedCategory_, int, selectedCategoryChanged)
KESTROVA_FIELD_SETTER(setSectionIdices, sectionIdices_, const QList<int>&, sectionIdicesChanged)
KESTROVA_FIELD_SETTER(setCategoryText, categoryText_, const QString&, categoryTextChanged)
KESTROVA_FIELD_SETTER(setShowCategoriesSheet, showCategoriesSheet_, bool,
                      showCategoriesSheetChanged)
KESTROVA_FIELD_SETTER(setFilteredIngredients, filteredIngredients_, const QStringList&,
                      filteredIngredientsChanged)
KESTROVA_FIELD_SETTER(setNewIngredientFocused, newIngredientFocused_, bool,
                      newIngredientFocusedChanged)
KESTROVA_FIELD_SETTER(setBarCodeScanText, barCodeScanText_, const QString&, barCodeScanTextChanged)
KESTROVA_FIELD_SETTER(setEditIndex, editIndex_, int, editIndexChanged)
KESTROVA_FIELD_SETTER(setFirstShoppingItemAdded, firstShoppingItemAdded_, bool,
                      firstShoppingItemAddedChanged)
KESTROVA_FIELD_SETTER(setIsShowingScanner, isShowingScanner_, bool, isShowingScannerChanged)
KESTROVA_FIELD_SETTER(setBarcode, barcode_, const QString&, barcodeChanged)
KESTROVA_FIELD_SETTER(setShowBarcodeToast, showBarcodeToast_, bool, showBarcodeToastChanged)
KESTROVA_FIELD_SETTER(setProductGuess, productGuess_, const QString&, productGuessChanged)
KESTROVA_FIELD_SETTER(setShowProductGuess, showProductGuess_, bool, showProductGuessChanged)
#undef KESTROVA_FIELD_SETTER

void ShoppingListModel::setStoreToFilter(const QString& value) {
    if (storeToFilter_ == value) {
        return;
    }
    storeToFilter_ = value;
    Q_EMIT storeToFilterChanged();
    regroupShoppingItems();
}

void ShoppingListModel::setNewIngredient(const QString& value) {
    if (newIngredient_ == value) {
        return;
    }
    newIngredient_ = value;
    Q_EMIT newIngredientChanged();
    filterShoppingSuggestions();
}

void ShoppingListModel::setShowEditPopover(bool value) {
    if (showEditPopover_ == value) {
        return;
    }
    showEditPopover_ = value;
    Q_EMIT showEditPopoverChanged();
    if (!value) {
        regroupShoppingItems();
    }
}
