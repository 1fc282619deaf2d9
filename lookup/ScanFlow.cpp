#include "lookup/ScanFlow.h"

#include "lists/EntryRow.h"
#include "lists/ScanState.h"
#include "platform/Scheduler.h"

#include <QDebug>

ScanFlow::ScanFlow(EntryRow& entry, ScanState& scan, BarcodeLookup lookup, Scheduler& scheduler,
                   QObject* parent)
    : QObject(parent)
    , entry_(entry)
    , scan_(scan)
    , lookup_(std::move(lookup))
    , scheduler_(scheduler)
    , self_(std::make_shared<ScanFlow*>(this)) {
    connect(&scan_, &ScanState::codeRead, this, &ScanFlow::handleScan);
    connect(&scan_, &ScanState::readFailed, this, &ScanFlow::handleScanError);
    connect(&scan_, &ScanState::guessAnswered, this,
            [this](bool yes) { yes ? acceptGuess() : rejectGuess(); });
    connect(&scan_, &ScanState::guessTyped, this, [this](const QString& code, const QString& name) {
        if (!code.isEmpty() && !name.isEmpty()) {
            lookup_.recordBarcodeGuess(code, name);
        }
    });
}

ScanFlow::~ScanFlow() = default;

void ScanFlow::handleScan(const QString& code) {
    scan_.setIsShowingScanner(false);
    scan_.setBarcode(code);
    ++pendingLookups_;
    Scheduler& scheduler = scheduler_;
    lookup_.lookUpBarcode(
        code, [&scheduler, weak = std::weak_ptr(self_)](const std::optional<QString>& name,
                                                        const std::optional<QString>& quantity) {
            scheduler.onMain([weak, name, quantity] {
                if (const auto flow = weak.lock()) {
                    --(*flow)->pendingLookups_;
                    (*flow)->handleLookupResult(name, quantity);
                }
            });
        });
}

void ScanFlow::handleScanError(const QString& description) {
    scan_.setIsShowingScanner(false);
    qWarning().noquote() << QStringLiteral("Scanning failed: ") + description;
}

void ScanFlow::handleLookupResult(const std::optional<QString>& name,
                                  const std::optional<QString>& quantity) {
    if (isFoundProductName(name)) {
        entry_.setNewIngredient(*name);
        entry_.setNewQuantity(quantity.value_or(QString()));
        scan_.setBarcode(QString());
        entry_.add();
        return;
    }
    const QString pending = scan_.barcode();
    if (pending.isEmpty()) {
        scan_.setShowBarcodeToast(true);
        return;
    }
    ++pendingLookups_;
    Scheduler& scheduler = scheduler_;
    lookup_.lookUpBarcodeGuess(
        pending, [&scheduler, weak = std::weak_ptr(self_)](const std::optional<QString>& guess,
                                                           const std::optional<QString>& code) {
            scheduler.onMain([weak, guess, code] {
                if (const auto flow = weak.lock()) {
                    --(*flow)->pendingLookups_;
                    (*flow)->handleGuessResult(guess, code);
                }
            });
        });
}

void ScanFlow::handleGuessResult(const std::optional<QString>& guess,
                                 const std::optional<QString>& code) {
    // An empty guess is no name to offer.
    if (!isFoundProductName(guess) || !code) {
        scan_.setShowBarcodeToast(true);
        return;
    }
    // Later answers address the node the guess was found under.
    scan_.setBarcode(*code);
    scan_.offerGuess(*guess);
}

void ScanFlow::acceptGuess() {
    const QString guess = scan_.productGuess();
    lookup_.resolveBarcodeGuess(scan_.barcode(), guess, true);
    entry_.setNewIngredient(guess);
    scan_.setBarcode(QString());
    entry_.add();
    scan_.setShowProductGuess(false);
}

void ScanFlow::rejectGuess() {
    // The code stays pending: the name the user types next becomes the new guess.
    lookup_.resolveBarcodeGuess(scan_.barcode(), scan_.productGuess(), false);
    scan_.setShowProductGuess(false);
}
