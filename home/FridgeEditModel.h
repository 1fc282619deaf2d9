#pragma once

#include "lists/ItemEditor.h"

// The editor of one at-home row: name, quantity and one of the sections the at-home list has
// ("[none]" first, then the user's sections in their order, then the row's own section if the
// list no longer has it). It edits `fridgeList` by row index.
class FridgeEditModel : public ItemEditor {
    Q_OBJECT

public:
    explicit FridgeEditModel(MealPlan& store, QObject* parent = nullptr);

protected:
    const Table& rows() const override;
    const QStringList& rowIds() const override;
    void setRows(const Table& rows, const QStringList& ids) override;
    void loadRow(const Row& row) override;
    Row savedRow(Row row) const override;
    QStringList offeredSections() const override;
};
