#pragma once

#include "lists/LatestOnly.h"
#include "lists/SuggestionFilter.h"
#include "shopping/ShoppingRows.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

class AppServices;
class MealPlan;
class ShoppingEditModel;

// The state and operations of the shopping screen: the insert bar's fields, the grouped and
// store-filtered display copy of `shoppingList`, the history copy, the autocompletion, the
// section picker, and the row operations (check off, move home, edit, image cell). Everything
// changes the store on the main thread and then saves it; grouping and suggestion filtering run
// on the background queue and only the newest result is shown.
//
// QML: `ShoppingListModel { store: root.mealPlan; services: Services }`.
class ShoppingListModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(MealPlan* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(ShoppingEditModel* editor READ editor CONSTANT)
    // The root view's download-completed flag; turning true regroups from scratch.
    Q_PROPERTY(bool downloadPerformed READ downloadPerformed WRITE setDownloadPerformed NOTIFY
                   downloadPerformedChanged)

    // Display copies: [{name, items: [{item: [display, store], imageUrl, product}]}], the same
    // flattened to one entry per item with its `section` and `firstInSection` (where a section
    // header goes), and
    // [{product, section, store}].
    Q_PROPERTY(
        QVariantList sectionGrouping READ sectionGroupingVariant NOTIFY sectionGroupingChanged)
    Q_PROPERTY(QVariantList listRows READ listRows NOTIFY sectionGroupingChanged)
    Q_PROPERTY(
        QVariantList oldShoppingItems READ oldShoppingItemsVariant NOTIFY oldShoppingItemsChanged)

    // The header.
    Q_PROPERTY(bool showStore READ showStore WRITE setShowStore NOTIFY showStoreChanged)
    Q_PROPERTY(
        QString storeToFilter READ storeToFilter WRITE setStoreToFilter NOTIFY storeToFilterChanged)

    // The insert bar. `newIngredient` is also the entry of the scan flow: a found product name
    // goes there before `addShoppingItem`.
    Q_PROPERTY(
        QString newIngredient READ newIngredient WRITE setNewIngredient NOTIFY newIngredientChanged)
    Q_PROPERTY(QString newQuantity READ newQuantity WRITE setNewQuantity NOTIFY newQuantityChanged)
    Q_PROPERTY(QString newStore READ newStore WRITE setNewStore NOTIFY newStoreChanged)
    Q_PROPERTY(int selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(QList<int> sectionIdices READ sectionIdices NOTIFY sectionIdicesChanged)
    Q_PROPERTY(
        QString categoryText READ categoryText WRITE setCategoryText NOTIFY categoryTextChanged)
    Q_PROPERTY(bool showCategoriesSheet READ showCategoriesSheet WRITE setShowCategoriesSheet NOTIFY
                   showCategoriesSheetChanged)
    Q_PROPERTY(
        QStringList filteredIngredients READ filteredIngredients NOTIFY filteredIngredientsChanged)
    Q_PROPERTY(bool newIngredientFocused READ newIngredientFocused WRITE setNewIngredientFocused
                   NOTIFY newIngredientFocusedChanged)
    Q_PROPERTY(QString barCodeScanText READ barCodeScanText NOTIFY barCodeScanTextChanged)

    // The rows, the editor and the history tip.
    Q_PROPERTY(int editIndex READ editIndex WRITE setEditIndex NOTIFY editIndexChanged)
    Q_PROPERTY(bool showEditPopover READ showEditPopover WRITE setShowEditPopover NOTIFY
                   showEditPopoverChanged)
    Q_PROPERTY(bool firstShoppingItemAdded READ firstShoppingItemAdded WRITE
                   setFirstShoppingItemAdded NOTIFY firstShoppingItemAddedChanged)

    // The scan flow's fields (the scanner and the lookup connect to them).
    Q_PROPERTY(bool isShowingScanner READ isShowingScanner WRITE setIsShowingScanner NOTIFY
                   isShowingScannerChanged)
    Q_PROPERTY(QString barcode READ barcode WRITE setBarcode NOTIFY barcodeChanged)
    Q_PROPERTY(bool showBarcodeToast READ showBarcodeToast WRITE setShowBarcodeToast NOTIFY
                   showBarcodeToastChanged)
    Q_PROPERTY(
        QString productGuess READ productGuess WRITE setProductGuess NOTIFY productGuessChanged)
    Q_PROPERTY(bool showProductGuess READ showProductGuess WRITE setShowProductGuess NOTIFY
                   showProductGuessChanged)

public:
    // The setting that keeps the store switch's position.
    static inline const QString showStoreKey = QStringLiteral("show_store");

    explicit ShoppingListModel(QObject* parent = nullptr);

    MealPlan* store() const { return store_; }
    void setStore(MealPlan* store);
    AppServices* services() const { return services_; }
    void setServices(AppServices* services);
    ShoppingEditModel* editor() const { return editor_; }
    bool downloadPerformed() const { return downloadPerformed_; }
    void setDownloadPerformed(bool value);

    const QList<MyGroup>& groups() const { return sectionGrouping_; }
    QVariantList sectionGroupingVariant() const;
    QVariantList listRows() const;
    const QList<OldShoppingItem>& oldShoppingItems() const { return oldShoppingItems_; }
    QVariantList oldShoppingItemsVariant() const;

    bool showStore() const { return showStore_; }
    void setShowStore(bool value);
    QString storeToFilter() const { return storeToFilter_; }
    void setStoreToFilter(const QString& value);
    QString newIngredient() const { return newIngredient_; }
    void setNewIngredient(const QString& value);
    QString newQuantity() const { return newQuantity_; }
    void setNewQuantity(const QString& value);
    QString newStore() const { return newStore_; }
    void setNewStore(const QString& value);
    int selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(int value);
    QList<int> sectionIdices() const { return sectionIdices_; }
    QString categoryText() const { return categoryText_; }
    void setCategoryText(const QString& value);
    bool showCategoriesSheet() const { return showCategoriesSheet_; }
    void setShowCategoriesSheet(bool value);
    QStringList filteredIngredients() const { return filteredIngredients_; }
    bool newIngredientFocused() const { return newIngredientFocused_; }
    void setNewIngredientFocused(bool value);
    QString barCodeScanText() const { return barCodeScanText_; }
    int editIndex() const { return editIndex_; }
    void setEditIndex(int value);
    bool showEditPopover() const { return showEditPopover_; }
    void setShowEditPopover(bool value);
    bool firstShoppingItemAdded() const { return firstShoppingItemAdded_; }
    void setFirstShoppingItemAdded(bool value);
    bool isShowingScanner() const { return isShowingScanner_; }
    void setIsShowingScanner(bool value);
    QString barcode() const { return barcode_; }
    void setBarcode(const QString& value);
    bool showBarcodeToast() const { return showBarcodeToast_; }
    void setShowBarcodeToast(bool value);
    QString productGuess() const { return productGuess_; }
    void setProductGuess(const QString& value);
    bool showProductGuess() const { return showProductGuess_; }
    void setShowProductGuess(bool value);

    // Screen events.
    Q_INVOKABLE void screenAppeared();
    // The header was shown: the store switch takes its saved position.
    Q_INVOKABLE void headerShown();
    // The insert bar was shown: its scan label and section picker are rebuilt.
    Q_INVOKABLE void insertBarShown();
    // The user flipped the store switch: it moves and its position is saved.
    Q_INVOKABLE void switchStore(bool on);
    // The pencil of the insert bar: remembers the selected section by name, opens the sheet.
    Q_INVOKABLE void openSectionSheet();
    // The scan button: shows the scanner and tells whoever runs the scan flow.
    Q_INVOKABLE void requestScan();

    // Operations on the store.
    Q_INVOKABLE void addShoppingItem();
    Q_INVOKABLE int findShoppingRow(const QStringList& item, const QString& section) const;
    Q_INVOKABLE void deleteItem(const QStringList& item, const QString& section);
    Q_INVOKABLE void moveToHome(const QStringList& item, const QString& section);
    Q_INVOKABLE void editItem(const QStringList& item, const QString& section);
    // `image` null or undefined: no reference.
    Q_INVOKABLE void updateImageItem(const QStringList& item, const QString& section,
                                     const QVariant& image, bool withMessages);
    Q_INVOKABLE void regroupShoppingItems();
    Q_INVOKABLE void refreshOldShoppingItems();
    void deleteOldItem(const OldShoppingItem& old);
    void addOldItem(const OldShoppingItem& old);
    // QML forms taking {product, section, store}.
    Q_INVOKABLE void deleteOldItem(const QVariant& old) {
        deleteOldItem(OldShoppingItem::fromVariant(old));
    }
    Q_INVOKABLE void addOldItem(const QVariant& old) {
        addOldItem(OldShoppingItem::fromVariant(old));
    }
    Q_INVOKABLE void filterShoppingSuggestions();
    Q_INVOKABLE void syncShoppingSectionPicker(bool downloading);

Q_SIGNALS:
    void storeChanged();
    void servicesChanged();
    void downloadPerformedChanged();
    void sectionGroupingChanged();
    void oldShoppingItemsChanged();
    void showStoreChanged();
    void storeToFilterChanged();
    void newIngredientChanged();
    void newQuantityChanged();
    void newStoreChanged();
    void selectedCategoryChanged();
    void sectionIdicesChanged();
    void categoryTextChanged();
    void showCategoriesSheetChanged();
    void filteredIngredientsChanged();
    void newIngredientFocusedChanged();
    void barCodeScanTextChanged();
    void editIndexChanged();
    void showEditPopoverChanged();
    void firstShoppingItemAddedChanged();
    void isShowingScannerChanged();
    void barcodeChanged();
    void showBarcodeToastChanged();
    void productGuessChanged();
    void showProductGuessChanged();
    // The scan button was pressed; the scan flow answers by filling `newIngredient` (and
    // `newQuantity`) and calling `addShoppingItem`.
    void scanRequested();
    // An add with a pending scanned code: the typed name is the guess for that code.
    void barcodeGuessTyped(const QString& code, const QString& name);

private:
    void setSectionGrouping(QList<MyGroup> groups);
    void setFilteredIngredients(const QStringList& value);
    void setSectionIdices(const QList<int>& value);
    void setBarCodeScanText(const QString& value);
    void connectStore();
    QString tr(const QString& key) const;

    QPointer<MealPlan> store_;
    AppServices* services_ = nullptr;
    ShoppingEditModel* editor_ = nullptr;
    bool downloadPerformed_ = false;
    QList<MyGroup> sectionGrouping_;
    QList<OldShoppingItem> oldShoppingItems_;
    bool showStore_ = false;
    QString storeToFilter_;
    QString newIngredient_;
    QString newQuantity_;
    QString newStore_;
    int selectedCategory_ = 0;
    QList<int> sectionIdices_;
    QString categoryText_;
    bool showCategoriesSheet_ = false;
    QStringList filteredIngredients_;
    bool newIngredientFocused_ = false;
    QString barCodeScanText_ = QStringLiteral("scan_barcode");
    int editIndex_ = -1;
    bool showEditPopover_ = false;
    bool firstShoppingItemAdded_ = false;
    bool isShowingScanner_ = false;
    QString barcode_;
    bool showBarcodeToast_ = false;
    QString productGuess_;
    bool showProductGuess_ = false;

    LatestOnly latestGrouping_;
    SuggestionFilter suggestionFilter_;
};
