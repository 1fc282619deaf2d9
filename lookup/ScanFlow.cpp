/*
 * Runs a tab's scan flow. The ScanState signals enter through the constructor's connections. A
 * read code goes first to the phone's learned names, otherwise to the lookup chain. A found name
 * is added to the list, while a miss leads to a guess lookup and the guess question. Each
 * asynchronous step raises `pendingLookups_` before it starts and lowers it on the main queue just
 * before its result is handled. Callbacks capture only a weak pointer to `self_` and a reference
 * to the scheduler, never `this`, so a result that arrives after the flow is destroyed is dropped.
 * The scheduler must therefore outlive any pending lookup.
 */
#include "lookup/ScanFlow.h"

#include "lists/EntryRow.h"
#include "lists/ScanState.h"
#include "lookup/LearnedCodes.h"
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
    // A typed name is learned locally and recorded as the shared guess only when both the code and
    // the name are non-empty.
    connect(&scan_, &ScanState::guessTyped, this, [this](const QString& code, const QString& name) {
        if (!code.isEmpty() && !name.isEmpty()) {
            if (learned_) {
                learned_->remember(code, name);
            }
            lookup_.recordBarcodeGuess(code, name);
        }
    });
}

ScanFlow::~ScanFlow() = default;

// The code is stored as pending before the lookup starts, because a miss later reads it back from
// the scan state.
void ScanFlow::handleScan(const QString& code) {
    scan_.setIsShowingScanner(false);
    scan_.setBarcode(code);
    ++pendingLookups_;
    Scheduler& scheduler = scheduler_;
    // A name learned on this phone answers before any network lookup (on the main queue, as a
    // lookup's answer does).
    if (const std::optional<QString> learned = learned_ ? learned_->nameFor(code) : std::nullopt) {
        // The learned path passes no quantity, so the entry's quantity is cleared.
        scheduler.onMain([weak = std::weak_ptr(self_), learned] {
            if (const auto flow = weak.lock()) {
                --(*flow)->pendingLookups_;
                (*flow)->handleLookupResult(learned, std::nullopt);
            }
        });
        return;
    }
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
    // The reason in the log is for developers; the user learns that nothing was read.
    scan_.showNotice(QStringLiteral("no_barcode_read"), QString());
}

void ScanFlow::handleLookupResult(const std::optional<QString>& name,
                                  const std::optional<QString>& quantity) {
    // A found product clears the pending code whether or not it ends up added. When the list
    // already has the name, only the notice shows.
    if (isFoundProductName(name)) {
        scan_.setBarcode(QString());
        if (isListed(*name)) {
            return;
        }
        entry_.setNewIngredient(*name);
        entry_.setNewQuantity(quantity.value_or(QString()));
        entry_.add();
        return;
    }
    // The pending code can already be empty on a miss, for example when the user added an entry
    // while the lookup ran. In that case only the toast shows.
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

// An absent code counts as no guess too, since later answers need the node to address.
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
    // The guess and the pending code are read before the code is cleared, because both the resolve
    // call and the learned memory need them. The entry's quantity is left as it was.
    const QString guess = scan_.productGuess();
    lookup_.resolveBarcodeGuess(scan_.barcode(), guess, true);
    if (learned_) {
        learned_->remember(scan_.barcode(), guess);
    }
    scan_.setBarcode(QString());
    scan_.setShowProductGuess(false);
    if (isListed(guess)) {
        return;
    }
    entry_.setNewIngredient(guess);
    entry_.add();
}

// Without a listed check, nothing counts as listed. A listed name shows the "already_on_list"
// notice with that name.
bool ScanFlow::isListed(const QString& name) {
    if (!isListed_ || !isListed_(name)) {
        return false;
    }
    scan_.showNotice(QStringLiteral("already_on_list"), name);
    return true;
}

void ScanFlow::rejectGuess() {
    // The code stays pending: the name the user types next becomes the new guess.
    lookup_.resolveBarcodeGuess(scan_.barcode(), scan_.productGuess(), false);
    scan_.setShowProductGuess(false);
}
