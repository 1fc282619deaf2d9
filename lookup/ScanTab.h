#pragma once

#include <QString>

// What the scan flow needs from a tab (the shopping list or what is at home): its entry row,
// its pending scanned code, the guess question and the failure toast.
class ScanTab {
public:
    virtual ~ScanTab() = default;

    virtual void closeScanner() = 0;
    // The scanned code whose product no source knew; empty when none is pending.
    virtual QString pendingCode() const = 0;
    virtual void setPendingCode(const QString& code) = 0;
    // Fills the entry row's name (and quantity) fields.
    virtual void setEntryName(const QString& name) = 0;
    virtual void setEntryQuantity(const QString& quantity) = 0;
    // Adds what the entry row holds, as the "+" button does. An add while a code is pending
    // records the name as the guess for the code and clears the code; the tab reports that
    // through the flow's `recordTypedGuess`.
    virtual void addEntry() = 0;
    // Asks the user whether `guess` is the product.
    virtual void offerGuess(const QString& guess) = 0;
    virtual QString offeredGuess() const = 0;
    virtual void closeGuess() = 0;
    virtual void showFailureToast() = 0;
};
