/*
 * Runs the shopping tab. It groups rows for display under the store filter and the section order,
 * adds, deletes and moves items, keeps the check-off history (`oldShoppingList`) and the image
 * cell, and tracks what the undo bar may take back. User actions open a `MealPlan::UserChange`.
 * `deleteItem()` leaves the checked-off name in `pendingCheckOff_`, which the `userChangeRecorded`
 * handler moves into `lastCheckedOff_`; any other stack change clears it.
 */
#include "shopping/ShoppingListModel.h"

#include "lists/SectionOrder.h"
#include "platform/AssignAndNotify.h"
#include "platform/Settings.h"
#include "platform/Texts.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "store/TextFormat.h"
#include "store/TextHelpers.h"

#include <utility>

namespace {
// The order of these roles matches the order of the values `shownItem()` gives each item.
const QList<QByteArray> rowRoles{"display", "store", "imageUrl", "product"};
const QStringList historyFields{QStringLiteral("product"), QStringLiteral("section"),
                                QStringLiteral("store"), QStringLiteral("quantity")};

// The editor offers "[none]" and the default section names.
QStringList editorSections(const Texts& texts) {
    // "[none]" comes first, so section index 0 means no section; `appendItem()` treats category 0
    // or below as none.
    QStringList sections{noSection};
    for (const QString& key : LocalFiles::shoppingSectionKeys()) {
        sections.append(texts.tr(key));
    }
    return sections;
}
} // namespace

ShoppingListModel::ShoppingListModel(const ListContext& context, QObject* parent)
    : ListTab(context, SectionSheetModel::Shopping, ItemTable::Shopping, rowRoles, parent)
    , editor_(new ShoppingEditModel(context.store, editorSections(context.texts), this))
    , history_(new KeyedListModel(historyFields, this)) {
    setEditor(*editor_);
    // The history follows the store's, whoever changed it (this tab, a load, another phone).
    connect(&context.store, &MealPlan::oldShoppingListChanged, this,
            &ShoppingListModel::refreshOldShoppingItems);
    connect(this, &ShoppingListModel::showStoreChanged, editor_,
            [this] { editor_->setShowStore(showStore_); });
    // Any step on the undo stack ends what the bar's "Undo" may take back; the step of a
    // check-off starts it.
    MealPlan& store = context.store;
    // A stack change clears the undo target. A check-off that is recorded then sets it again
    // through the next handler.
    connect(&store, &MealPlan::mealPlanStackChanged, this, [this] {
        assignAndNotify(this, lastCheckedOff_, QString(),
                        &ShoppingListModel::lastCheckedOffChanged);
    });
    connect(&store, &MealPlan::userChangeRecorded, this, [this] {
        assignAndNotify(this, lastCheckedOff_, std::exchange(pendingCheckOff_, QString()),
                        &ShoppingListModel::lastCheckedOffChanged);
    });
    // The list and the history are filled once at start; after that, signals keep them current.
    regroup();
    refreshOldShoppingItems();
}

void ShoppingListModel::undoCheckOff() {
    if (!lastCheckedOff_.isEmpty()) {
        store().undo();
    }
}

void ShoppingListModel::setShowStore(bool value) {
    // The store filter holds only while the switch is on: the list follows the switch.
    if (assignAndNotify(this, showStore_, value, &ShoppingListModel::showStoreChanged)) {
        regroup();
    }
}

void ShoppingListModel::setStoreToFilter(const QString& value) {
    if (assignAndNotify(this, storeToFilter_, value, &ShoppingListModel::storeToFilterChanged)) {
        regroup();
    }
}

void ShoppingListModel::setFirstShoppingItemAdded(bool value) {
    assignAndNotify(this, firstShoppingItemAdded_, value,
                    &ShoppingListModel::firstShoppingItemAddedChanged);
}

bool ShoppingListModel::historyTipSeen() const {
    return context().settings.value(historyTipSeenKey).toBool();
}

void ShoppingListModel::setHistoryTipSeen(bool value) {
    if (value != historyTipSeen()) {
        context().settings.setValue(historyTipSeenKey, value);
        Q_EMIT historyTipSeenChanged();
    }
}

// --- screen events --------------------------------------------------------------------------

void ShoppingListModel::headerShown() {
    // Only a saved choice is applied; otherwise the switch keeps its current value.
    if (context().settings.contains(showStoreKey)) {
        setShowStore(context().settings.value(showStoreKey).toBool());
    }
}

void ShoppingListModel::switchStore(bool on) {
    setShowStore(on);
    context().settings.setValue(showStoreKey, on);
}

// --- operations -----------------------------------------------------------------------------

void ShoppingListModel::addShoppingItem() {
    EntryRow& entry = *this->entry();
    if (!entry.hasName()) {
        return;
    }
    // The scan, the append and the cleared entry all happen within one user change.
    const MealPlan::UserChange change(store());
    const QString name = typedText(entry.newIngredient());
    scan()->takePendingCode(name);
    appendItem(name, typedText(entry.newStore()), typedText(entry.newQuantity()),
               entry.chosenSection());
    entry.clearFields();
}

void ShoppingListModel::appendItem(const QString& name, const QString& shop,
                                   const QString& quantity, int category) {
    // The store cell is left empty while the store switch is off.
    Row row{name, showStore_ ? shop : QString(), quantity};
    const QString key = lowercaseKey(name);
    MealPlan& store = this->store();
    // No usable category falls back to the section remembered for this name. For example, category
    // 0 with "milk" remembered as "Dairy" gives "null;Dairy", and an unknown name gives an empty
    // cell. An explicit category is also remembered for later adds.
    if (category <= 0 || category >= store.shoppingSections().size()) {
        const auto remembered = store.sectionMapping().constFind(key);
        row.append(remembered != store.sectionMapping().cend()
                       ? QStringLiteral("null;") + *remembered
                       : QString());
    } else {
        const QString section = store.shoppingSections().at(category);
        row.append(QStringLiteral("null;") + section);
        Mapping mapping = store.sectionMapping();
        mapping.insert(key, section);
        store.setSectionMapping(mapping);
    }
    // The row has four cells by now, so a known image lands in cell 4, where `updateImageItem()`
    // expects it.
    const auto image = store.imageMapping().constFind(key);
    if (image != store.imageMapping().cend()) {
        row.append(*image);
    }
    if (!store.shoppingSuggestions().contains(name)) {
        store.setShoppingSuggestions(store.shoppingSuggestions() + QStringList{name});
    }
    store.setShoppingList(store.shoppingList() + Table{row});

    store.save(store.standardCompletion());
}

void ShoppingListModel::deleteItem(const QString& itemId) {
    const int index = store().shoppingRowOf(itemId);
    if (index < 0) {
        return;
    }
    MealPlan& store = this->store();
    const MealPlan::UserChange change(store);
    Table history = store.oldShoppingList();
    // The first check-off into an empty history marks the history tip as seen and raises the
    // first-item flag.
    if (history.isEmpty() && !historyTipSeen()) {
        setHistoryTipSeen(true);
        setFirstShoppingItemAdded(true);
    }
    Table list = store.shoppingList();
    const Row row = list.at(index);
    const QString name = lowercaseKey(row.value(0));
    // Names are compared case-insensitively and only the first match is removed. The row is then
    // prepended, so the newest entry is first and a name appears once. The oldest entry is dropped
    // past `historyLimit`.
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
    store.setOldShoppingList(history);
    // The ids list runs parallel to the rows, so the same index is removed from both.
    list.removeAt(index);
    QStringList ids = store.shoppingIds();
    ids.removeAt(index);
    store.setShoppingList(list, ids);

    store.save(store.standardCompletion());
    // The name waits here until `userChangeRecorded` moves it into `lastCheckedOff_` for the undo
    // bar.
    pendingCheckOff_ = row.value(0);
}

void ShoppingListModel::moveToHome(const QString& itemId) {
    const int index = store().shoppingRowOf(itemId);
    if (index < 0) {
        return;
    }
    const MealPlan::UserChange change(store()); // the append and the check-off: one step
    // Only the name (cell 0) and the quantity (cell 2) move to the fridge list. Both are read
    // before `deleteItem()` replaces the shopping list.
    const Row& row = store().shoppingList().at(index);
    store().setFridgeList(store().fridgeList() + Table{Row{row.value(0), row.value(2)}});
    deleteItem(itemId);
}

void ShoppingListModel::editItem(const QString& itemId) {
    editor_->open(store().shoppingRowOf(itemId));
}

void ShoppingListModel::setPhotos(ShoppingPhotos* photos) {
    photos_ = photos;
    // A unique connection keeps a second call with the same photos from connecting
    // `updateImageItem()` twice.
    if (photos) {
        connect(photos, &ShoppingPhotos::rowImageChosen, this, &ShoppingListModel::updateImageItem,
                Qt::UniqueConnection);
    }
    Q_EMIT photosChanged();
}

void ShoppingListModel::updateImageItem(const QString& itemId, const QVariant& image,
                                        bool withMessages) {
    const int index = store().shoppingRowOf(itemId);
    if (index < 0) {
        return;
    }
    const bool hasImage = image.isValid() && !image.isNull();
    MealPlan& store = this->store();
    Table list = store.shoppingList();
    Row& row = list[index];
    // The image lives in cell 4. A shorter row is first padded with empty cells up to four, so a
    // three-cell row gains an empty section cell and then the image. Clearing the image of a short
    // row changes nothing.
    if (row.size() >= 5) {
        row[4] = hasImage ? image.toString() : QString();
    } else if (hasImage) {
        while (row.size() < 4) {
            row.append(QString());
        }
        row.append(image.toString());
    }
    store.setShoppingList(list, store.shoppingIds()); // also when unchanged: it notifies
    // With messages, the save goes out through the standard completion; without them, it is only
    // written locally.
    if (withMessages) {
        store.save(store.standardCompletion());
    } else {
        store.saveLocally();
    }
}

QStringList ShoppingListModel::groupedIds() const {
    // The ids come out in display order: grouped and filtered, then arranged by the saved section
    // order, then flattened group by group.
    QList<MyGroup> groups = ShoppingGrouping::group(store().shoppingList(), showStore_,
                                                    storeToFilter_, store().shoppingIds());
    if (const std::optional<TextList> order = sectionOrder()) {
        SectionOrder::arrange(groups, *order);
    }
    QStringList ids;
    for (const MyGroup& group : groups) {
        for (const ShoppingItem& item : group.items) {
            ids.append(item.id);
        }
    }
    return ids;
}

std::optional<GroupedItem> ShoppingListModel::shownItem(const Row& row, const QString& id) const {
    // Rows that fail the store filter are left out of the list.
    if (!ShoppingGrouping::passesStoreFilter(row, showStore_, lowercaseKey(storeToFilter_))) {
        return std::nullopt;
    }
    return GroupedItem{id,
                       ShoppingRows::section(row),
                       {ShoppingRows::displayName(row), ShoppingRows::store(row),
                        ShoppingRows::imageUrl(row).value_or(QString()),
                        ShoppingRows::cell(row, 0)}};
}

// --- history --------------------------------------------------------------------------------

void ShoppingListModel::refreshOldShoppingItems() {
    QList<KeyedListModel::Row> entries;
    entries.reserve(store().oldShoppingList().size());
    for (const Row& row : store().oldShoppingList()) {
        // Each history row is split into the four history fields, product, section, store and
        // quantity, in that order.
        const OldShoppingItem old = OldShoppingItem::fromRow(row);
        entries.append({old.product, old.section, old.store, old.quantity});
    }
    history_->replace(entries);
}

void ShoppingListModel::deleteOldItem(const OldShoppingItem& old) {
    MealPlan& store = this->store();
    const MealPlan::UserChange change(store);
    Table history = store.oldShoppingList();
    for (qsizetype i = 0; i < history.size(); ++i) {
        // The entry as shown: its name, section and store (the quantity is not part of it).
        const OldShoppingItem entry = OldShoppingItem::fromRow(history.at(i));
        // The first entry matching on product, section and store is removed, and the store is
        // updated only when one matched.
        if (entry.product == old.product && entry.section == old.section &&
            entry.store == old.store) {
            history.removeAt(i);
            store.setOldShoppingList(history);
            break;
        }
    }
    // Written to the local files at once, so that a deleted entry does not come back after a
    // restart; connected users see it with the next shared save.
    store.saveLocally();
}

void ShoppingListModel::addOldItem(const OldShoppingItem& old) {
    if (old.product.trimmed().isEmpty()) {
        return;
    }
    // Added straight from the entry, so that what the insert bar holds stays there.
    const MealPlan::UserChange change(store());
    // An empty section maps to 0 (none). An unknown section gives -1, which `appendItem()` also
    // treats as none, so it falls back to the remembered section.
    const int category =
        old.section.isEmpty() ? 0 : int(store().shoppingSections().indexOf(old.section));
    appendItem(old.product, old.store, old.quantity, category);
}
