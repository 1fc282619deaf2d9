#pragma once

#include "lookup/BarcodeLookup.h"

#include <QObject>

#include <memory>

class EntryRow;
class ScanState;
class Scheduler;

// The scan flow of a tab, over its entry row and scan state: a scanned code is looked up; a
// found product fills the entry row and is added at once; an unknown code stays pending and a
// guess some user typed for it is offered; without a guess the failure toast shows, and the name
// the user then adds is recorded as the guess.
//
// Results of the lookup arrive on other threads and are handed to the main thread before any
// state of the tab changes. Results that arrive after the flow is gone are dropped.
class ScanFlow : public QObject {
    Q_OBJECT
public:
    ScanFlow(EntryRow& entry, ScanState& scan, BarcodeLookup lookup, Scheduler& scheduler,
             QObject* parent = nullptr);
    ~ScanFlow() override;

    // The scanner's answer: a code, or why it could not read one.
    void handleScan(const QString& code);
    void handleScanError(const QString& description);
    void handleLookupResult(const std::optional<QString>& name,
                            const std::optional<QString>& quantity);
    void handleGuessResult(const std::optional<QString>& guess, const std::optional<QString>& code);

    // The answers to the guess question.
    void acceptGuess();
    void rejectGuess();

    // A lookup or guess lookup has not come back yet.
    bool isLookingUp() const { return pendingLookups_ > 0; }

private:
    EntryRow& entry_;
    ScanState& scan_;
    BarcodeLookup lookup_;
    Scheduler& scheduler_;
    int pendingLookups_ = 0;
    // Completions hold a weak reference: once the flow is gone they do nothing.
    std::shared_ptr<ScanFlow*> self_;
};
