#pragma once

#include "lists/SectionSheetModel.h"
#include "lists/SuggestionFilter.h"

#include <QList>
#include <QObject>

class MealPlan;
class Scheduler;

// The entry row of a list tab (the insert bar of the shopping and the at-home tab): the name,
// quantity and store fields, the autocompletion of the name, and the section picker with the
// section sheet its pencil opens. "+" and the scan flow ask the tab to add what the row holds
// (`addRequested`); the tab empties the fields after its add.
//
// The picker offers the store's sections of one list; it is hidden while the store is busy and
// keeps its selection by name (`categoryText`, the section selected when the sheet was last
// opened), falling back to "[none]". Suggestions are filtered off the main thread; only the
// newest filtering is shown.
class EntryRow : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QString newIngredient READ newIngredient WRITE setNewIngredient NOTIFY newIngredientChanged)
    Q_PROPERTY(QString newQuantity READ newQuantity WRITE setNewQuantity NOTIFY newQuantityChanged)
    Q_PROPERTY(QString newStore READ newStore WRITE setNewStore NOTIFY newStoreChanged)
    Q_PROPERTY(
        QStringList filteredIngredients READ filteredIngredients NOTIFY filteredIngredientsChanged)
    // The name field is being edited; suggestions show only then.
    Q_PROPERTY(bool newIngredientFocused READ newIngredientFocused WRITE setNewIngredientFocused
                   NOTIFY newIngredientFocusedChanged)
    // The names the picker offers (the store's sections, "[none]" first).
    Q_PROPERTY(QStringList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(int selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    // Indices the picker offers; empty hides it.
    Q_PROPERTY(QList<int> sectionIdices READ sectionIdices NOTIFY sectionIdicesChanged)
    Q_PROPERTY(
        QString categoryText READ categoryText WRITE setCategoryText NOTIFY categoryTextChanged)
    Q_PROPERTY(bool showCategoriesSheet READ showCategoriesSheet WRITE setShowCategoriesSheet NOTIFY
                   showCategoriesSheetChanged)
    Q_PROPERTY(SectionSheetModel* sectionSheet READ sectionSheet CONSTANT)

public:
    EntryRow(MealPlan& store, Scheduler& scheduler, SectionSheetModel::SectionList list,
             QObject* parent = nullptr);

    QString newIngredient() const { return newIngredient_; }
    // Each change filters the suggestions again.
    void setNewIngredient(const QString& value);
    QString newQuantity() const { return newQuantity_; }
    void setNewQuantity(const QString& value);
    QString newStore() const { return newStore_; }
    void setNewStore(const QString& value);
    QStringList filteredIngredients() const { return filteredIngredients_; }
    bool newIngredientFocused() const { return newIngredientFocused_; }
    void setNewIngredientFocused(bool value);
    const TextList& sections() const { return sheet_->sections(); }
    int selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(int value);
    QList<int> sectionIdices() const { return sectionIdices_; }
    QString categoryText() const { return categoryText_; }
    void setCategoryText(const QString& value);
    bool showCategoriesSheet() const { return showCategoriesSheet_; }
    void setShowCategoriesSheet(bool value);
    SectionSheetModel* sectionSheet() const { return sheet_; }

    // Whether the name field holds a name: at least one character that is not white space. A
    // name of blanks only adds nothing.
    bool hasName() const;
    // The section for a new item: `selectedCategory` while it names a section after "[none]",
    // otherwise 0 (the list may have shrunk since the picker was built).
    int chosenSection() const;
    // Empties the name, quantity and store fields after an add.
    void clearFields();

    // The insert bar was shown: the picker is rebuilt.
    Q_INVOKABLE void insertBarShown();
    // Rebuilds `sectionIdices` and repairs `selectedCategory`; runs whenever the store's busy
    // flag changes.
    Q_INVOKABLE void syncSectionPicker(bool downloading);
    Q_INVOKABLE void filterSuggestions();
    // A tapped suggestion fills the name field and ends its editing.
    Q_INVOKABLE void chooseSuggestion(const QString& suggestion);
    // The pencil: remembers the selected section by name and opens the section sheet.
    Q_INVOKABLE void openSectionSheet();
    // Asks the tab to add what the row holds.
    Q_INVOKABLE void add();
    // The "+" button: adds, and the name field keeps the focus for the next item.
    Q_INVOKABLE void addPressed();

Q_SIGNALS:
    void newIngredientChanged();
    void newQuantityChanged();
    void newStoreChanged();
    void filteredIngredientsChanged();
    void newIngredientFocusedChanged();
    void sectionsChanged();
    void selectedCategoryChanged();
    void sectionIdicesChanged();
    void categoryTextChanged();
    void showCategoriesSheetChanged();
    void addRequested();

private:
    void setFilteredIngredients(const QStringList& value);
    void setSectionIdices(const QList<int>& value);

    MealPlan& store_;
    Scheduler& scheduler_;
    SectionSheetModel* sheet_;
    QString newIngredient_;
    QString newQuantity_;
    QString newStore_;
    QStringList filteredIngredients_;
    bool newIngredientFocused_ = false;
    int selectedCategory_ = 0;
    QList<int> sectionIdices_;
    QString categoryText_;
    bool showCategoriesSheet_ = false;
    SuggestionFilter suggestionFilter_;
};
