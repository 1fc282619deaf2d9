#pragma once

#include "lists/ItemEditor.h"

// The item editor of the shopping list: name, quantity, store (shown while the store switch is
// on, written also while hidden) and one of the default section names ("[none]" and the 17
// localized defaults). It edits `shoppingList` by row index.
class ShoppingEditModel : public ItemEditor {
    Q_OBJECT
    Q_PROPERTY(bool showStore READ showStore WRITE setShowStore NOTIFY showStoreChanged)
    Q_PROPERTY(QString store READ store WRITE setStore NOTIFY storeChanged)

public:
    ShoppingEditModel(MealPlan& store, QStringList sections, QObject* parent = nullptr);

    bool showStore() const { return showStore_; }
    void setShowStore(bool value);
    QString store() const { return store_; }
    void setStore(const QString& value);

Q_SIGNALS:
    void showStoreChanged();
    void storeChanged();

protected:
    const Table& rows() const override;
    const QStringList& rowIds() const override;
    void setRows(const Table& rows, const QStringList& ids) override;
    void loadRow(const Row& row) override;
    Row savedRow(Row row) const override;
    void clearFields() override;

private:
    bool showStore_ = false;
    QString store_;
};
