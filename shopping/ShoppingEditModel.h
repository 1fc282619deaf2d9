#pragma once

#include "store/StoreTypes.h"

#include <QObject>
#include <QPointer>

class MealPlan;

// The item editor of the shopping list: loads one row of `shoppingList` by index into its fields
// and writes them back. It offers the default section names ("[none]" and the 17 localized
// defaults), not the user's current sections. It addresses the row by index: if rows come or go
// while it is open, it edits whichever row is then at that index.
class ShoppingEditModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showStore READ showStore WRITE setShowStore NOTIFY showStoreChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QString item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QString quantity READ quantity WRITE setQuantity NOTIFY quantityChanged)
    Q_PROPERTY(QString store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QStringList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(int selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)

public:
    explicit ShoppingEditModel(QObject* parent = nullptr);

    // The store whose `shoppingList` is edited, and the names the section picker offers.
    void setMealPlan(MealPlan* mealPlan) { mealPlan_ = mealPlan; }
    void setSections(const QStringList& sections);

    bool showStore() const { return showStore_; }
    void setShowStore(bool value);
    int index() const { return index_; }
    void setIndex(int value);
    QString item() const { return item_; }
    void setItem(const QString& value);
    QString quantity() const { return quantity_; }
    void setQuantity(const QString& value);
    QString store() const { return store_; }
    void setStore(const QString& value);
    QStringList sections() const { return sections_; }
    int selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(int value);

    // The popover was shown: the fields start empty and take the row at `index`; an index that
    // designates no row closes the popover at once. Returns whether a row was loaded.
    Q_INVOKABLE bool load();
    // The "save" button: writes the fields into the row at `index` (nothing when the index no
    // longer designates a row), saves the store and closes the popover.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void showStoreChanged();
    void indexChanged();
    void itemChanged();
    void quantityChanged();
    void storeChanged();
    void sectionsChanged();
    void selectedCategoryChanged();
    // The popover has to go away.
    void closeRequested();

private:
    bool designatesRow() const;

    QPointer<MealPlan> mealPlan_;
    bool showStore_ = false;
    int index_ = -1;
    QString item_;
    QString quantity_;
    QString store_;
    QStringList sections_;
    int selectedCategory_ = 0;
};
