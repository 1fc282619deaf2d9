#include "lookup/ScanFlow.h"

#include "lookup/ScanTab.h"
#include "platform/Scheduler.h"

#include <QDebug>

ScanFlow::ScanFlow(ScanTab& tab, BarcodeLookup lookup, Scheduler& scheduler)
    : tab_(tab)
    , lookup_(std::move(lookup))
    , scheduler_(scheduler)
    , self_(std::make_shared<ScanFlow*>(this)) {}

ScanFlow::~ScanFlow() = default;

void ScanFlow::handleScan(const QString& code) {
    tab_.closeScanner();
    tab_.setPendingCode(code);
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
    tab_.closeScanner();
    qWarning().noquote() << QStringLiteral("Scanning failed: ") + description;
}

void ScanFlow::handleLookupResult(const std::optional<QString>& name,
                                  const std::optional<QString>& quantity) {
    if (isFoundProductName(name)) {
        tab_.setEntryName(*name);
        tab_.setEntryQuantity(quantity.value_or(QString()));
        tab_.setPendingCode(QString());
        tab_.addEntry();
        return;
    }
    const QString pending = tab_.pendingCode();
    if (pending.isEmpty()) {
        tab_.showFailureToast();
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
        tab_.showFailureToast();
        return;
    }
    // Later answers address the node the guess was found under.
    tab_.setPendingCode(*code);
    tab_.offerGuess(*guess);
}

void ScanFlow::acceptGuess() {
    const QString guess = tab_.offeredGuess();
    lookup_.resolveBarcodeGuess(tab_.pendingCode(), guess, true);
    tab_.setEntryName(guess);
    tab_.setPendingCode(QString());
    tab_.addEntry();
    tab_.closeGuess();
}

void ScanFlow::rejectGuess() {
    // The code stays pending: the name the user types next becomes the new guess.
    lookup_.resolveBarcodeGuess(tab_.pendingCode(), tab_.offeredGuess(), false);
    tab_.closeGuess();
}

void ScanFlow::recordTypedGuess(const QString& code, const QString& name) {
    if (!code.isEmpty() && !name.isEmpty()) {
        lookup_.recordBarcodeGuess(code, name);
    }
}
