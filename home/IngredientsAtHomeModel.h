#pragma once

#include "app/AppServices.h"
#include "lists/SuggestionFilter.h"
#include "home/FridgeGroup.h"
#include "store/MealPlan.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

// The at-home screen: the grouped copy of the store's at-home rows, the entry row with its
// suggestions and section picker, and the row actions (delete, move to the shopping list, edit).
// Every change goes to the store on the main thread and is followed by the store's `save`.
class IngredientsAtHomeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(MealPlan* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QVariantList fridgeList READ fridgeListForView NOTIFY fridgeListChanged)
    Q_PROPERTY(
        QString newIngredient READ newIngredient WRITE setNewIngredient NOTIFY newIngredientChanged)
    Q_PROPERTY(QString newQuantity READ newQuantity WRITE setNewQuantity NOTIFY newQuantityChanged)
    Q_PROPERTY(
        QStringList filteredIngredients READ filteredIngredients NOTIFY filteredIngredientsChanged)
    Q_PROPERTY(bool newIngredientFocused READ newIngredientFocused WRITE setNewIngredientFocused
                   NOTIFY newIngredientFocusedChanged)
    Q_PROPERTY(QString barCodeScanText READ barCodeScanText NOTIFY barCodeScanTextChanged)
    Q_PROPERTY(bool isShowingScanner READ isShowingScanner WRITE setIsShowingScanner NOTIFY
                   isShowingScannerChanged)
    Q_PROPERTY(QString barcode READ barcode WRITE setBarcode NOTIFY barcodeChanged)
    Q_PROPERTY(bool showBarcodeToast READ showBarcodeToast WRITE setShowBarcodeToast NOTIFY
                   showBarcodeToastChanged)
    Q_PROPERTY(
        QString productGuess READ productGuess WRITE setProductGuess NOTIFY productGuessChanged)
    Q_PROPERTY(bool showProductGuess READ showProductGuess WRITE setShowProductGuess NOTIFY
                   showProductGuessChanged)
    Q_PROPERTY(int selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(int editIndex READ editIndex WRITE setEditIndex NOTIFY editIndexChanged)
    Q_PROPERTY(bool showEditPopover READ showEditPopover WRITE setShowEditPopover NOTIFY
                   showEditPopoverChanged)
    Q_PROPERTY(bool showCategoriesSheet READ showCategoriesSheet WRITE setShowCategoriesSheet NOTIFY
                   showCategoriesSheetChanged)
    Q_PROPERTY(
        QString categoryText READ categoryText WRITE setCategoryText NOTIFY categoryTextChanged)
    Q_PROPERTY(QList<int> sectionIdices READ sectionIdices NOTIFY sectionIdicesChanged)
    Q_PROPERTY(QStringList editorSections READ editorSections NOTIFY servicesChanged)

public:
    explicit IngredientsAtHomeModel(QObject* parent = nullptr);

    MealPlan* store() const { return store_; }
    void setStore(MealPlan* store);
    AppServices* services() const { return services_; }
    void setServices(AppServices* services);

    const QList<FridgeGroup>& groups() const { return groups_; }
    QVariantList fridgeListForView() const { return fridgeGroupsToVariant(groups_); }

    QString newIngredient() const { return newIngredient_; }
    // Each change filters the suggestions again.
    void setNewIngredient(const QString& value);
    QString newQuantity() const { return newQuantity_; }
    void setNewQuantity(const QString& value);
    QStringList filteredIngredients() const { return filteredIngredients_; }
    // The name field is being edited; the suggestion list shows only then.
    bool newIngredientFocused() const { return newIngredientFocused_; }
    void setNewIngredientFocused(bool value);
    QString barCodeScanText() const { return barCodeScanText_; }
    bool isShowingScanner() const { return isShowingScanner_; }
    void setIsShowingScanner(bool value);
    // A scanned code no source knew; the next added name is recorded as the guess for it.
    QString barcode() const { return barcode_; }
    void setBarcode(const QString& value);
    bool showBarcodeToast() const { return showBarcodeToast_; }
    void setShowBarcodeToast(bool value);
    QString productGuess() const { return productGuess_; }
    void setProductGuess(const QString& value);
    bool showProductGuess() const { return showProductGuess_; }
    void setShowProductGuess(bool value);
    // Index into the store's `fridgeSections` for new items; 0 is no section.
    int selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(int value);
    int editIndex() const { return editIndex_; }
    void setEditIndex(int value);
    // Closing the editor regroups.
    bool showEditPopover() const { return showEditPopover_; }
    void setShowEditPopover(bool value);
    bool showCategoriesSheet() const { return showCategoriesSheet_; }
    void setShowCategoriesSheet(bool value);
    // The section selected when the section sheet was last opened, found again by name.
    QString categoryText() const { return categoryText_; }
    void setCategoryText(const QString& value);
    // Indices the section picker offers; empty hides the picker.
    QList<int> sectionIdices() const { return sectionIdices_; }
    // The fixed sections the item editor offers: "[none]" and the three default places.
    QStringList editorSections() const;

    // The screen appeared: refresh the scan label, regroup and bring the picker up to date.
    Q_INVOKABLE void screenShown();
    Q_INVOKABLE void regroupFridgeItems();
    // The "+" button, a found scan and an accepted guess.
    Q_INVOKABLE void addFridgeItem();
    Q_INVOKABLE int findFridgeRow(const QString& name, const QString& quantity) const;
    // Row actions on a displayed item (its name and quantity). An item whose row is gone from
    // the store does nothing; the result says whether a row was found.
    Q_INVOKABLE bool deleteFridgeItem(const QString& name, const QString& quantity);
    Q_INVOKABLE bool moveFridgeItemToShoppingList(const QString& name, const QString& quantity);
    Q_INVOKABLE void editFridgeItem(const QString& name, const QString& quantity);
    Q_INVOKABLE void syncSectionPicker(bool downloading);
    // Filters the suggestions for the typed name on the background queue.
    Q_INVOKABLE void filterSuggestions();

    // The controls: the "+" button, a tapped suggestion, the scan button and the pencil.
    Q_INVOKABLE void addButtonPressed();
    Q_INVOKABLE void chooseSuggestion(const QString& suggestion);
    Q_INVOKABLE void scanButtonPressed();
    Q_INVOKABLE void openSectionSheet();

Q_SIGNALS:
    void storeChanged();
    void servicesChanged();
    void fridgeListChanged();
    void newIngredientChanged();
    void newQuantityChanged();
    void filteredIngredientsChanged();
    void newIngredientFocusedChanged();
    void barCodeScanTextChanged();
    void isShowingScannerChanged();
    void barcodeChanged();
    void showBarcodeToastChanged();
    void productGuessChanged();
    void showProductGuessChanged();
    void selectedCategoryChanged();
    void editIndexChanged();
    void showEditPopoverChanged();
    void showCategoriesSheetChanged();
    void categoryTextChanged();
    void sectionIdicesChanged();
    // The scan button asks for the scanner; the barcode scanner answers through `barcode`,
    // `newIngredient`, `newQuantity` and `addFridgeItem`.
    void scanRequested();
    // A name was added while `code` was pending: it is the user's guess for that code.
    void barcodeGuessTyped(const QString& code, const QString& name);

private:
    template <typename T>
    bool assign(T& field, const T& value, void (IngredientsAtHomeModel::*changed)());
    void setFilteredIngredients(const QStringList& value);
    void setSectionIdices(const QList<int>& value);
    void saveStore();

    QPointer<MealPlan> store_;
    QPointer<AppServices> services_;
    QList<FridgeGroup> groups_;
    QString newIngredient_;
    QString newQuantity_;
    QStringList filteredIngredients_;
    bool newIngredientFocused_ = false;
    QString barCodeScanText_ = QStringLiteral("scan_barcode");
    bool isShowingScanner_ = false;
    QString barcode_;
    bool showBarcodeToast_ = false;
    QString productGuess_;
    bool showProductGuess_ = false;
    int selectedCategory_ = 0;
    int editIndex_ = -1;
    bool showEditPopover_ = false;
    bool showCategoriesSheet_ = false;
    QString categoryText_;
    QList<int> sectionIdices_;
    // Only the newest filter run hands its result back.
    SuggestionFilter suggestionFilter_;
};
