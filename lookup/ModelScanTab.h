#pragma once

#include "lookup/ScanTab.h"

#include <QPointer>

class ContentViewModel;

// A tab's screen model as the scan flow sees it, through the fields both tabs share:
// `isShowingScanner`, `barcode`, `newIngredient`, `newQuantity`, `productGuess`,
// `showProductGuess` and `showBarcodeToast`, and its add operation (`addShoppingItem` or
// `addFridgeItem`). The shopping tab asks its guess question in the root view's action sheet,
// so for it `actionSheetHost` is the root view; the at-home tab shows its own.
class ModelScanTab final : public ScanTab {
public:
    ModelScanTab(QObject* model, ContentViewModel* actionSheetHost);

    // The names of the fields and operations `model` lacks (empty when it fits).
    static QStringList missingMembers(const QObject* model);

    void closeScanner() override;
    QString pendingCode() const override;
    void setPendingCode(const QString& code) override;
    void setEntryName(const QString& name) override;
    void setEntryQuantity(const QString& quantity) override;
    void addEntry() override;
    void offerGuess(const QString& guess) override;
    QString offeredGuess() const override;
    void closeGuess() override;
    void showFailureToast() override;

private:
    void set(const char* name, const QVariant& value);

    QPointer<QObject> model_;
    QPointer<ContentViewModel> actionSheetHost_;
};
