#pragma once

#include <QObject>

class Texts;

// The scan side of a list tab: the scan button's label, the scanner sheet, the pending scanned
// code whose product no source knew, the guess question for that code and the failure toast.
// The scanner view reports what it read here; the scan flow of the lookup listens and answers
// by filling the tab's entry row, offering a guess or showing the toast.
class ScanState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString barCodeScanText READ barCodeScanText NOTIFY barCodeScanTextChanged)
    Q_PROPERTY(bool isShowingScanner READ isShowingScanner WRITE setIsShowingScanner NOTIFY
                   isShowingScannerChanged)
    // The pending code; the next name the tab adds is recorded as the guess for it.
    Q_PROPERTY(QString barcode READ barcode WRITE setBarcode NOTIFY barcodeChanged)
    Q_PROPERTY(bool showBarcodeToast READ showBarcodeToast WRITE setShowBarcodeToast NOTIFY
                   showBarcodeToastChanged)
    Q_PROPERTY(
        QString productGuess READ productGuess WRITE setProductGuess NOTIFY productGuessChanged)
    Q_PROPERTY(bool showProductGuess READ showProductGuess WRITE setShowProductGuess NOTIFY
                   showProductGuessChanged)
    // A short message in the user's words about what the last scan did instead of adding (the
    // product is on the list already, nothing could be read); empty when there is none to show.
    Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)

public:
    explicit ScanState(const Texts& texts, QObject* parent = nullptr);

    QString barCodeScanText() const { return barCodeScanText_; }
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
    QString notice() const { return notice_; }
    void setNotice(const QString& value);
    // Shows the localized text of `key` with `name` in place of its "%1" (when given).
    void showNotice(const QString& key, const QString& name);

    // The scan button was shown: its label is the localized "scan_barcode" without "<u>" marks.
    Q_INVOKABLE void scanButtonShown();
    // The scan button opens the scanner sheet.
    Q_INVOKABLE void scanButtonPressed();
    // What the scanner read, or why it read nothing.
    Q_INVOKABLE void reportCode(const QString& code);
    Q_INVOKABLE void reportFailure(const QString& description);
    // "yes" (true) or "no" to the guess question.
    Q_INVOKABLE void answerGuess(bool yes);

    // The tab added `name` while a code was pending: the name becomes the code's guess and the
    // code is no longer pending.
    void takePendingCode(const QString& name);
    // Asks whether `guess` is the scanned product.
    void offerGuess(const QString& guess);

Q_SIGNALS:
    void barCodeScanTextChanged();
    void isShowingScannerChanged();
    void barcodeChanged();
    void showBarcodeToastChanged();
    void productGuessChanged();
    void showProductGuessChanged();
    void noticeChanged();
    void codeRead(const QString& code);
    void readFailed(const QString& description);
    void guessOffered();
    void guessAnswered(bool yes);
    void guessTyped(const QString& code, const QString& name);

private:
    const Texts& texts_;
    QString barCodeScanText_ = QStringLiteral("scan_barcode");
    bool isShowingScanner_ = false;
    QString barcode_;
    bool showBarcodeToast_ = false;
    QString productGuess_;
    bool showProductGuess_ = false;
    QString notice_;
};
