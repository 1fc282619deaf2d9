#include "home/FridgeEditModel.h"

#include "store/MealPlan.h"
#include "store/TextHelpers.h"

FridgeEditModel::FridgeEditModel(MealPlan& store, const QStringList& sections, int nrOfSections,
                                 QObject* parent)
    : ItemEditor(store, sections.mid(0, std::clamp(nrOfSections, 0, int(sections.size()))),
                 parent) {}

const Table& FridgeEditModel::rows() const {
    return mealPlan().fridgeList();
}

const QStringList& FridgeEditModel::rowIds() const {
    return mealPlan().fridgeIds();
}

void FridgeEditModel::setRows(const Table& rows, const QStringList& ids) {
    mealPlan().setFridgeList(rows, ids);
}

void FridgeEditModel::loadRow(const Row& row) {
    setItem(row.value(0));
    if (row.size() > 1) {
        setQuantity(row.at(1));
    }
    if (row.size() > 2) {
        // A section the editor does not offer shows as "[none]".
        setSelectedCategory(sectionIndexOf(row.at(2)));
    }
}

Row FridgeEditModel::savedRow(Row row) const {
    row[0] = typedText(item());
    const QString quantity = typedText(this->quantity());
    const std::optional<QString> section = chosenSection();
    if (row.size() >= 3) {
        row[1] = quantity;
        row[2] = section.value_or(QString());
        return row;
    }
    if (row.size() == 1) {
        row.append(quantity);
    } else {
        row[1] = quantity;
    }
    if (section) {
        row.append(*section);
    }
    return row;
}
