/*
 * Holds the state of an item-editing popover over a subclass's table. `open` or `load` picks a row
 * by index and remembers the id found there; `editedRow` finds that id again when the item is
 * loaded or saved, so rows moving in between do not change the edited item. `load` refreshes the
 * offered sections, empties the fields and lets the subclass fill them. `save` writes them back
 * through `setRows` and saves the store, then closes.
 */
#include "lists/ItemEditor.h"

#include "platform/AssignAndNotify.h"
#include "store/MealPlan.h"

ItemEditor::ItemEditor(MealPlan& store, QStringList sections, QObject* parent)
    : QObject(parent)
    , store_(store)
    , baseSections_(std::move(sections))
    , sections_(baseSections_) {}

void ItemEditor::setShown(bool value) {
    if (!value) {
        itemId_.clear(); // the next item to edit is named by its row again
    }
    assignAndNotify(this, shown_, value, &ItemEditor::shownChanged);
}

void ItemEditor::setIndex(int value) {
    if (value != index_) {
        itemId_.clear(); // another row: its item is taken when it is opened or loaded
    }
    assignAndNotify(this, index_, value, &ItemEditor::indexChanged);
}

void ItemEditor::setItem(const QString& value) {
    assignAndNotify(this, item_, value, &ItemEditor::itemChanged);
}

void ItemEditor::setQuantity(const QString& value) {
    assignAndNotify(this, quantity_, value, &ItemEditor::quantityChanged);
}

void ItemEditor::setSelectedCategory(int value) {
    assignAndNotify(this, selectedCategory_, value, &ItemEditor::selectedCategoryChanged);
}

void ItemEditor::open(int index) {
    // `setIndex` clears `itemId_` when the index changes, so the id is taken only after it.
    setIndex(index);
    // `value` gives an empty id for an index outside the table, which `editedRow` turns into -1.
    itemId_ = rowIds().value(index);
    setShown(true);
}

int ItemEditor::editedRow() const {
    if (itemId_.isEmpty()) {
        return -1;
    }
    return int(rowIds().indexOf(itemId_));
}

std::optional<QString> ItemEditor::chosenSection() const {
    // Index 0 stands for no section, so only indices from 1 on name one.
    if (selectedCategory_ > 0 && selectedCategory_ < sections_.size()) {
        return sections_.at(selectedCategory_);
    }
    return std::nullopt;
}

int ItemEditor::sectionIndexOf(const QString& section) const {
    // A missing section gives -1 from `indexOf`, clamped to 0.
    return std::max<int>(0, int(sections_.indexOf(section)));
}

int ItemEditor::offerSection(const QString& section) {
    if (section.isEmpty() || section == noSection) {
        return 0;
    }
    const qsizetype index = sections_.indexOf(section);
    if (index >= 0) {
        return int(index);
    }
    // Appended only when missing; repeated calls with the same section add it once.
    sections_.append(section);
    Q_EMIT sectionsChanged();
    return int(sections_.size() - 1);
}

bool ItemEditor::load() {
    const QStringList offer = offeredSections();
    // Compared first so `sectionsChanged` fires only when the offer really changed.
    if (offer != sections_) {
        sections_ = offer;
        Q_EMIT sectionsChanged();
    }
    setItem(QString());
    setQuantity(QString());
    setSelectedCategory(0);
    clearFields();
    if (itemId_.isEmpty()) {
        itemId_ = rowIds().value(index_); // the index was set without `open`
    }
    const int row = editedRow();
    if (row < 0) {
        setShown(false);
        return false;
    }
    // `setIndex` clears `itemId_` whenever the row moved, so the id is saved and put back.
    const QString id = itemId_;
    setIndex(row); // where the item is now
    itemId_ = id;
    loadRow(rows().at(row));
    return true;
}

void ItemEditor::save() {
    if (const int at = editedRow(); at >= 0) {
        // Lives until the end of the block, so it spans both `setRows` and the store save.
        const MealPlan::UserChange change(store_);
        Row row = rows().at(at);
        // A row with no cells gets one empty cell before `savedRow` writes into it.
        if (row.isEmpty()) {
            row.append(QString());
        }
        Table updated = rows();
        updated[at] = savedRow(row);
        // The item keeps its id whatever the fields become: it is the same item, edited.
        setRows(updated, rowIds());
        store_.save(store_.standardCompletion());
    }
    setShown(false);
}
