#pragma once

#include "lookup/BarcodeLookup.h"

#include <memory>

class ScanTab;
class Scheduler;

// The scan flow of a tab: a scanned code is looked up; a found product is added at once; an
// unknown code stays pending and a guess some user typed for it is offered; without a guess
// the failure toast shows, and the name the user then adds is recorded as the guess.
//
// Results of the lookup arrive on other threads and are handed to the main thread before any
// state of the tab changes. Results that arrive after the flow is gone are dropped.
class ScanFlow {
public:
    ScanFlow(ScanTab& tab, BarcodeLookup lookup, Scheduler& scheduler);
    ~ScanFlow();

    // The scanner's answer: a code, or why it could not read one.
    void handleScan(const QString& code);
    void handleScanError(const QString& description);
    void handleLookupResult(const std::optional<QString>& name,
                            const std::optional<QString>& quantity);
    void handleGuessResult(const std::optional<QString>& guess, const std::optional<QString>& code);

    // The answers to the guess question.
    void acceptGuess();
    void rejectGuess();

    // The tab added `name` while `code` was pending.
    void recordTypedGuess(const QString& code, const QString& name);

    // A lookup or guess lookup has not come back yet.
    bool isLookingUp() const { return pendingLookups_ > 0; }

    // The shopping tab's names for the same handlers.
    void handleShoppingScan(const QString& code) { handleScan(code); }
    void handleShoppingLookupResult(const std::optional<QString>& name,
                                    const std::optional<QString>& quantity) {
        handleLookupResult(name, quantity);
    }
    void handleShoppingGuessResult(const std::optional<QString>& guess,
                                   const std::optional<QString>& code) {
        handleGuessResult(guess, code);
    }

private:
    ScanTab& tab_;
    BarcodeLookup lookup_;
    Scheduler& scheduler_;
    int pendingLookups_ = 0;
    // Completions hold a weak reference: once the flow is gone they do nothing.
    std::shared_ptr<ScanFlow*> self_;
};
