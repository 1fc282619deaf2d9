#pragma once

#include "store/MealPlan.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

// The editor of one at-home row, addressed by its index in the store's `fridgeList`. It offers
// the fixed sections it was created with, not the user's current at-home sections.
class FridgeEditModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(MealPlan* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QString item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QString quantity READ quantity WRITE setQuantity NOTIFY quantityChanged)
    Q_PROPERTY(int selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(QStringList sections READ sections WRITE setSections NOTIFY sectionsChanged)
    Q_PROPERTY(int nrOfSections READ nrOfSections WRITE setNrOfSections NOTIFY sectionsChanged)
    Q_PROPERTY(QStringList offeredSections READ offeredSections NOTIFY sectionsChanged)

public:
    explicit FridgeEditModel(QObject* parent = nullptr);

    MealPlan* store() const { return store_; }
    void setStore(MealPlan* store);
    int index() const { return index_; }
    void setIndex(int value);
    QString item() const { return item_; }
    void setItem(const QString& value);
    QString quantity() const { return quantity_; }
    void setQuantity(const QString& value);
    // Index into `sections`; 0 is no section.
    int selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(int value);
    QStringList sections() const { return sections_; }
    void setSections(const QStringList& value);
    int nrOfSections() const { return nrOfSections_; }
    void setNrOfSections(int value);
    // The first `nrOfSections` entries of `sections` (never more than there are).
    QStringList offeredSections() const;

    // Fills the fields from the row; an index without a row asks to close at once.
    Q_INVOKABLE void loadFridgeEdit();
    // Writes the fields back into the row at `index`, saves the store and asks to close.
    // An index that no longer designates a row saves nothing.
    Q_INVOKABLE void saveFridgeEdit();

Q_SIGNALS:
    void storeChanged();
    void indexChanged();
    void itemChanged();
    void quantityChanged();
    void selectedCategoryChanged();
    void sectionsChanged();
    void closeRequested();

private:
    bool indexIsRow() const;

    QPointer<MealPlan> store_;
    int index_ = -1;
    QString item_;
    QString quantity_;
    int selectedCategory_ = 0;
    QStringList sections_;
    int nrOfSections_ = 0;
};
