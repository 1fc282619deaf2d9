/*
 * Holds the scan sheet's view state as notifying properties and passes on, as signals, what the
 * scanner and the user report; the scan flow answers through offerGuess, takePendingCode and
 * showNotice.
 */
#include "lists/ScanState.h"

#include "platform/AssignAndNotify.h"
#include "platform/Texts.h"

ScanState::ScanState(const Texts& texts, QObject* parent) : QObject(parent), texts_(texts) {}

void ScanState::setIsShowingScanner(bool value) {
    assignAndNotify(this, isShowingScanner_, value, &ScanState::isShowingScannerChanged);
}

void ScanState::setBarcode(const QString& value) {
    assignAndNotify(this, barcode_, value, &ScanState::barcodeChanged);
}

void ScanState::setShowBarcodeToast(bool value) {
    assignAndNotify(this, showBarcodeToast_, value, &ScanState::showBarcodeToastChanged);
}

void ScanState::setProductGuess(const QString& value) {
    assignAndNotify(this, productGuess_, value, &ScanState::productGuessChanged);
}

void ScanState::setShowProductGuess(bool value) {
    assignAndNotify(this, showProductGuess_, value, &ScanState::showProductGuessChanged);
}

void ScanState::setNotice(const QString& value) {
    assignAndNotify(this, notice_, value, &ScanState::noticeChanged);
}

void ScanState::showNotice(const QString& key, const QString& name) {
    // The same notice again is shown again.
    setNotice(QString());
    const QString text = texts_.tr(key);
    // Without a name the localized text is shown as it is; with one, arg puts the name in place of
    // the lowest-numbered placeholder.
    setNotice(name.isEmpty() ? text : text.arg(name));
}

void ScanState::scanButtonShown() {
    // Until this runs the label holds the raw key "scan_barcode"; only the "<u>" and "</u>" marks
    // are stripped, and any other markup stays.
    QString label = texts_.tr(QStringLiteral("scan_barcode"));
    label.remove(QStringLiteral("<u>")).remove(QStringLiteral("</u>"));
    assignAndNotify(this, barCodeScanText_, label, &ScanState::barCodeScanTextChanged);
}

void ScanState::scanButtonPressed() {
    setIsShowingScanner(true);
}

void ScanState::reportCode(const QString& code) {
    Q_EMIT codeRead(code);
}

void ScanState::reportFailure(const QString& description) {
    Q_EMIT readFailed(description);
}

void ScanState::answerGuess(bool yes) {
    Q_EMIT guessAnswered(yes);
}

void ScanState::takePendingCode(const QString& name) {
    if (barcode_.isEmpty()) {
        return;
    }
    // The code is copied before clearing, so guessTyped carries it even though the property is
    // already empty when listeners run; with no code pending nothing is emitted.
    const QString code = barcode_;
    setBarcode(QString());
    Q_EMIT guessTyped(code, name);
}

void ScanState::offerGuess(const QString& guess) {
    setProductGuess(guess);
    setShowProductGuess(true);
    Q_EMIT guessOffered();
}
