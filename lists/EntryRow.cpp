/*
 * Holds the entry row's fields as notifying properties and ties them together. A changed name
 * starts a new suggestion filtering. The store's busy flag and a shown insert bar both rebuild the
 * section picker. add() only emits addRequested for the tab to act on. The section list lives in
 * the owned SectionSheetModel, whose entriesChanged reaches QML as sectionsChanged.
 */
#include "lists/EntryRow.h"

#include "lists/SectionPicker.h"
#include "platform/AssignAndNotify.h"
#include "store/MealPlan.h"

#include <QPointer>

#include <algorithm>

EntryRow::EntryRow(MealPlan& store, Scheduler& scheduler, SectionSheetModel::SectionList list,
                   QObject* parent)
    : QObject(parent)
    , store_(store)
    , scheduler_(scheduler)
    , sheet_(new SectionSheetModel(store, list, this)) {
    connect(sheet_, &SectionSheetModel::entriesChanged, this, &EntryRow::sectionsChanged);
    // The picker hides while the store is busy and comes back with a repaired selection.
    connect(&store_, &MealPlan::isDownloadingChanged, this,
            [this] { syncSectionPicker(store_.isDownloading()); });
}

void EntryRow::setNewIngredient(const QString& value) {
    // Filtering runs only when assignAndNotify reports that the name was assigned.
    if (assignAndNotify(this, newIngredient_, value, &EntryRow::newIngredientChanged)) {
        filterSuggestions();
    }
}

void EntryRow::setNewQuantity(const QString& value) {
    assignAndNotify(this, newQuantity_, value, &EntryRow::newQuantityChanged);
}

void EntryRow::setNewStore(const QString& value) {
    assignAndNotify(this, newStore_, value, &EntryRow::newStoreChanged);
}

void EntryRow::setFilteredIngredients(const QStringList& value) {
    assignAndNotify(this, filteredIngredients_, value, &EntryRow::filteredIngredientsChanged);
}

void EntryRow::setNewIngredientFocused(bool value) {
    assignAndNotify(this, newIngredientFocused_, value, &EntryRow::newIngredientFocusedChanged);
}

void EntryRow::setSelectedCategory(int value) {
    assignAndNotify(this, selectedCategory_, value, &EntryRow::selectedCategoryChanged);
}

void EntryRow::setSectionIdices(const QList<int>& value) {
    assignAndNotify(this, sectionIdices_, value, &EntryRow::sectionIdicesChanged);
}

void EntryRow::setCategoryText(const QString& value) {
    assignAndNotify(this, categoryText_, value, &EntryRow::categoryTextChanged);
}

void EntryRow::setShowCategoriesSheet(bool value) {
    assignAndNotify(this, showCategoriesSheet_, value, &EntryRow::showCategoriesSheetChanged);
}

bool EntryRow::hasName() const {
    return std::any_of(newIngredient_.cbegin(), newIngredient_.cend(),
                       [](QChar c) { return !c.isSpace(); });
}

int EntryRow::chosenSection() const {
    return selectedCategory_ > 0 && selectedCategory_ < sections().size() ? selectedCategory_ : 0;
}

void EntryRow::clearFields() {
    // Clearing the name also refilters the suggestions through setNewIngredient.
    setNewStore(QString());
    setNewIngredient(QString());
    setNewQuantity(QString());
}

void EntryRow::insertBarShown() {
    syncSectionPicker(store_.isDownloading());
}

void EntryRow::syncSectionPicker(bool downloading) {
    // SectionPicker::sync receives a copy of the selection. The repaired value then goes back
    // through setSelectedCategory, so QML is notified of it.
    int selected = selectedCategory_;
    const QList<int> indices =
        SectionPicker::sync(downloading, sections(), selected, categoryText_);
    setSelectedCategory(selected);
    setSectionIdices(indices);
}

void EntryRow::filterSuggestions() {
    // The filter's callback can run after this row is gone. The QPointer is then null, and the
    // matches are dropped.
    QPointer<EntryRow> self(this);
    suggestionFilter_.filter(scheduler_, store_.shoppingSuggestions(), newIngredient_,
                             [self](const QStringList& matches) {
                                 if (self) {
                                     self->setFilteredIngredients(matches);
                                 }
                             });
}

void EntryRow::chooseSuggestion(const QString& suggestion) {
    setNewIngredient(suggestion);
    // Taking the focus away hides the suggestions that the name change has just refiltered.
    setNewIngredientFocused(false);
}

void EntryRow::openSectionSheet() {
    // After the list shrank the selection can point past its end. For example, a selection of 5
    // with 3 sections opens the sheet with empty text.
    const bool valid = selectedCategory_ >= 0 && selectedCategory_ < sections().size();
    setCategoryText(valid ? sections().at(selectedCategory_) : QString());
    setShowCategoriesSheet(true);
}

void EntryRow::add() {
    Q_EMIT addRequested();
}

void EntryRow::addPressed() {
    add();
    setNewIngredientFocused(true);
}
