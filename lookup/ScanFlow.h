#pragma once

#include "lookup/BarcodeLookup.h"

#include <QObject>

#include <functional>
#include <memory>

class EntryRow;
class LearnedCodes;
class ScanState;
class Scheduler;

// The scan flow of a tab, over its entry row and scan state: a scanned code is looked up; a
// found product fills the entry row and is added at once, unless the tab's list has it already
// (then a notice says so and nothing is added); an unknown code stays pending and a
// guess some user typed for it is offered; without a guess the failure toast shows, and the name
// the user then adds is recorded as the guess. Names the user typed or accepted for codes are
// also learned on the phone (`LearnedCodes`), where the next scan finds them first.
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

    // Whether the tab's list holds an item of that name already; without it every found
    // product is added.
    void setListedCheck(std::function<bool(const QString& name)> isListed) {
        isListed_ = std::move(isListed);
    }

    // The phone's memory of typed names; without it only the lookup chain answers.
    void setLearnedCodes(LearnedCodes* learned) { learned_ = learned; }

    // A lookup or guess lookup has not come back yet.
    bool isLookingUp() const { return pendingLookups_ > 0; }

private:
    // Whether the list has `name` already; if so the notice says it.
    bool isListed(const QString& name);

    EntryRow& entry_;
    ScanState& scan_;
    BarcodeLookup lookup_;
    Scheduler& scheduler_;
    int pendingLookups_ = 0;
    std::function<bool(const QString& name)> isListed_;
    LearnedCodes* learned_ = nullptr;
    // Completions hold a weak reference: once the flow is gone they do nothing.
    std::shared_ptr<ScanFlow*> self_;
};
