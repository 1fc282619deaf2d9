#pragma once

#include "lists/KeyedListModel.h"
#include "lists/ListTab.h"
#include "shopping/ShoppingEditModel.h"
#include "shopping/ShoppingPhotos.h"
#include "shopping/ShoppingRows.h"

// The shopping tab: the header's store switch and filter, the grouped and store-filtered list of
// `shoppingList` (`sectionGrouping`), the history (`oldShoppingItems`), and the row operations:
// add, check off into the history, move home, edit, and the image cell. Every operation changes
// the store on the main thread and then saves it. The entry row, the scan state, the editor and
// the regrouping are the shared ones of ListTab.
//
// Rows of `sectionGrouping` have, beside their section and item id (which the row operations take
// back), the roles of `RowRole`; rows of `oldShoppingItems` the fields product, section, store
// and quantity.
class ShoppingListModel : public ListTab {
    Q_OBJECT
    Q_PROPERTY(ShoppingEditModel* editor READ editor CONSTANT)
    Q_PROPERTY(GroupedListModel* sectionGrouping READ rows CONSTANT)
    Q_PROPERTY(KeyedListModel* oldShoppingItems READ oldShoppingItems CONSTANT)
    Q_PROPERTY(bool showStore READ showStore WRITE setShowStore NOTIFY showStoreChanged)
    Q_PROPERTY(
        QString storeToFilter READ storeToFilter WRITE setStoreToFilter NOTIFY storeToFilterChanged)
    // The history tip is shown: the first check-off into an empty history, once per installation.
    Q_PROPERTY(bool firstShoppingItemAdded READ firstShoppingItemAdded WRITE
                   setFirstShoppingItemAdded NOTIFY firstShoppingItemAddedChanged)
    // The history tip was shown on this installation (kept in the user defaults).
    Q_PROPERTY(bool historyTipSeen READ historyTipSeen WRITE setHistoryTipSeen NOTIFY
                   historyTipSeenChanged)
    // The bare name of the item just checked off, while the latest step on the undo stack is
    // that check-off; empty once any other change, a load or an undo followed.
    Q_PROPERTY(QString lastCheckedOff READ lastCheckedOff NOTIFY lastCheckedOffChanged)
    // The photos of the rows; set by the root view once the services are known.
    Q_PROPERTY(ShoppingPhotos* photos READ photos NOTIFY photosChanged)

public:
    enum RowRole {
        DisplayRole = GroupedListModel::FirstTextRole, // the name, and the quantity in brackets
        StoreRole,
        ImageUrlRole, // empty without photo
        ProductRole,  // the bare name
    };

    // The setting that keeps the store switch's position.
    static inline const QString showStoreKey = QStringLiteral("show_store");
    // The setting that remembers that the history tip was shown.
    static inline const QString historyTipSeenKey = QStringLiteral("history_tip_seen");

    explicit ShoppingListModel(const ListContext& context, QObject* parent = nullptr);

    ShoppingEditModel* editor() const { return editor_; }
    KeyedListModel* oldShoppingItems() const { return history_; }
    bool showStore() const { return showStore_; }
    void setShowStore(bool value);
    QString storeToFilter() const { return storeToFilter_; }
    void setStoreToFilter(const QString& value);
    bool firstShoppingItemAdded() const { return firstShoppingItemAdded_; }
    void setFirstShoppingItemAdded(bool value);
    bool historyTipSeen() const;
    void setHistoryTipSeen(bool value);
    QString lastCheckedOff() const { return lastCheckedOff_; }
    ShoppingPhotos* photos() const { return photos_; }
    void setPhotos(ShoppingPhotos* photos);
    // The "Undo" of the bar after a check-off: takes the check-off back, as long as it is still
    // the latest step.
    Q_INVOKABLE void undoCheckOff();

    // The header was shown: the store switch takes its saved position.
    Q_INVOKABLE void headerShown();
    // The user flipped the store switch: it moves and its position is saved.
    Q_INVOKABLE void switchStore(bool on);

    Q_INVOKABLE void addShoppingItem();
    // The row operations name the item by its id (a grouped row's `itemId`). An item that is
    // gone by then (checked off on another phone, a second swipe) is left alone: no other row
    // takes its place.
    Q_INVOKABLE void deleteItem(const QString& itemId);
    Q_INVOKABLE void moveToHome(const QString& itemId);
    Q_INVOKABLE void editItem(const QString& itemId);
    // `image` null or undefined: no reference.
    Q_INVOKABLE void updateImageItem(const QString& itemId, const QVariant& image,
                                     bool withMessages);
    Q_INVOKABLE void regroupShoppingItems() { regroup(); }
    Q_INVOKABLE void refreshOldShoppingItems();
    void deleteOldItem(const OldShoppingItem& old);
    void addOldItem(const OldShoppingItem& old);
    // QML forms taking {product, section, store, quantity}.
    Q_INVOKABLE void deleteOldItem(const QVariant& old) {
        deleteOldItem(OldShoppingItem::fromVariant(old));
    }
    Q_INVOKABLE void addOldItem(const QVariant& old) {
        addOldItem(OldShoppingItem::fromVariant(old));
    }

Q_SIGNALS:
    void showStoreChanged();
    void storeToFilterChanged();
    void firstShoppingItemAddedChanged();
    void historyTipSeenChanged();
    void lastCheckedOffChanged();
    void photosChanged();

protected:
    QStringList groupedIds() const override;
    std::optional<GroupedItem> shownItem(const Row& row, const QString& id) const override;
    void addEntry() override { addShoppingItem(); }

private:
    // Appends a row and saves: the store only while the store switch is on; section `category`
    // of `shoppingSections` (which the name then remembers), or for 0 or an index outside the
    // list the section the name remembers.
    void appendItem(const QString& name, const QString& shop, const QString& quantity,
                    int category);

    ShoppingEditModel* editor_;
    KeyedListModel* history_;
    bool showStore_ = false;
    QString storeToFilter_;
    bool firstShoppingItemAdded_ = false;
    QString lastCheckedOff_;
    ShoppingPhotos* photos_ = nullptr;
    // The check-off waiting for its undo step to be recorded.
    QString pendingCheckOff_;
};
