#pragma once

#include "lists/ItemEditor.h"

// The editor of one at-home row: name, quantity and one of the first `nrOfSections` of the
// sections it was created with ("[none]" and the three default places). It edits `fridgeList`
// by row index.
class FridgeEditModel : public ItemEditor {
    Q_OBJECT
    Q_PROPERTY(int nrOfSections READ nrOfSections CONSTANT)

public:
    FridgeEditModel(MealPlan& store, const QStringList& sections, int nrOfSections,
                    QObject* parent = nullptr);

    // How many of the sections are offered (never more than there are).
    int nrOfSections() const { return int(sections().size()); }

protected:
    const Table& rows() const override;
    const QStringList& rowIds() const override;
    void setRows(const Table& rows, const QStringList& ids) override;
    void loadRow(const Row& row) override;
    Row savedRow(Row row) const override;
};
