#include "lists/ItemEditor.h"

#include "platform/AssignAndNotify.h"
#include "store/MealPlan.h"

ItemEditor::ItemEditor(MealPlan& store, QStringList sections, QObject* parent)
    : QObject(parent)
    , store_(store)
    , baseSections_(std::move(sections))
    , sections_(baseSections_) {}

void ItemEditor::setShown(bool value) {
    assignAndNotify(this, shown_, value, &ItemEditor::shownChanged);
}

void ItemEditor::setIndex(int value) {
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
    setIndex(index);
    setShown(true);
}

bool ItemEditor::designatesRow() const {
    return index_ >= 0 && index_ < rows().size();
}

std::optional<QString> ItemEditor::chosenSection() const {
    if (selectedCategory_ > 0 && selectedCategory_ < sections_.size()) {
        return sections_.at(selectedCategory_);
    }
    return std::nullopt;
}

int ItemEditor::sectionIndexOf(const QString& section) const {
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
    sections_.append(section);
    Q_EMIT sectionsChanged();
    return int(sections_.size() - 1);
}

bool ItemEditor::load() {
    const QStringList offer = offeredSections();
    if (offer != sections_) {
        sections_ = offer;
        Q_EMIT sectionsChanged();
    }
    setItem(QString());
    setQuantity(QString());
    setSelectedCategory(0);
    clearFields();
    if (!designatesRow()) {
        setShown(false);
        return false;
    }
    loadRow(rows().at(index_));
    return true;
}

void ItemEditor::save() {
    if (designatesRow()) {
        const MealPlan::UserChange change(store_);
        Row row = rows().at(index_);
        if (row.isEmpty()) {
            row.append(QString());
        }
        Table updated = rows();
        updated[index_] = savedRow(row);
        setRows(updated);
        store_.save(store_.standardCompletion());
    }
    setShown(false);
}
