/*
 * Adapts any QObject tab model to `ScanTab` through Qt's meta-object system. Fields are read and
 * written as properties by name, and the add operation is called by its method name.
 * `missingMembers` checks a model before use. This matters because `setProperty` on an undeclared
 * name quietly creates a dynamic property instead of failing. Each access first checks the guarded
 * pointer, so calls made after the model is destroyed do nothing.
 */
#include "lookup/ModelScanTab.h"

#include "app/ContentViewModel.h"

#include <QMetaMethod>

namespace {
const char* const fields[] = {"isShowingScanner", "barcode",      "newIngredient",
                              "newQuantity",      "productGuess", "showProductGuess",
                              "showBarcodeToast"};
const char* const addOperations[] = {"addShoppingItem()", "addFridgeItem()"};

// The first signature the model declares wins, and the trailing "()" is dropped because
// `invokeMethod` takes a bare name. For example, "addFridgeItem()" becomes "addFridgeItem". The
// result is empty when the model has neither method.
QByteArray addOperationOf(const QObject* model) {
    for (const char* signature : addOperations) {
        if (model->metaObject()->indexOfMethod(signature) >= 0) {
            return QByteArray(signature).chopped(2);
        }
    }
    return {};
}
} // namespace

ModelScanTab::ModelScanTab(QObject* model, ContentViewModel* actionSheetHost)
    : model_(model)
    , actionSheetHost_(actionSheetHost) {}

QStringList ModelScanTab::missingMembers(const QObject* model) {
    QStringList missing;
    for (const char* field : fields) {
        if (model->metaObject()->indexOfProperty(field) < 0) {
            missing << QString::fromLatin1(field);
        }
    }
    if (addOperationOf(model).isEmpty()) {
        missing << QStringLiteral("addShoppingItem() or addFridgeItem()");
    }
    return missing;
}

void ModelScanTab::set(const char* name, const QVariant& value) {
    if (model_) {
        model_->setProperty(name, value);
    }
}

void ModelScanTab::closeScanner() {
    set("isShowingScanner", false);
}

QString ModelScanTab::pendingCode() const {
    return model_ ? model_->property("barcode").toString() : QString();
}

void ModelScanTab::setPendingCode(const QString& code) {
    set("barcode", code);
}

void ModelScanTab::setEntryName(const QString& name) {
    set("newIngredient", name);
}

void ModelScanTab::setEntryQuantity(const QString& quantity) {
    set("newQuantity", quantity);
}

void ModelScanTab::addEntry() {
    if (model_) {
        // A direct connection runs the add synchronously, so the entry row's fields are consumed
        // before this call returns.
        QMetaObject::invokeMethod(model_, addOperationOf(model_).constData(), Qt::DirectConnection);
    }
}

// The guess text is set before the flag that shows the question, so the question never appears
// with the old guess. The shopping tab additionally opens the root view's action sheet.
void ModelScanTab::offerGuess(const QString& guess) {
    set("productGuess", guess);
    set("showProductGuess", true);
    if (actionSheetHost_) {
        actionSheetHost_->setShowActionSheet(true);
    }
}

QString ModelScanTab::offeredGuess() const {
    return model_ ? model_->property("productGuess").toString() : QString();
}

void ModelScanTab::closeGuess() {
    set("showProductGuess", false);
}

void ModelScanTab::showFailureToast() {
    set("showBarcodeToast", true);
}
