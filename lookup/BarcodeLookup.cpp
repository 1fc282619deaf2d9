/*
 * The guess helpers read, delete and write entries of the database's guess and cache nodes keyed
 * by code, while `LookupChain` handles the full lookup. `readGuess` captures `services_` in each
 * step, so a guess read outlives this object.
 */
#include "lookup/BarcodeLookup.h"

#include "lookup/BarcodeForms.h"
#include "lookup/LookupChain.h"

namespace {
const QString guessNode = QStringLiteral("barcodeguess");
const QString cacheNode = QStringLiteral("barcodelookup");

// Tries the code, then each longer form in turn. An 8-character code goes as itself, then as its
// 12-character expansion, then as "0" plus that; the 13-character form has no next form, so a miss
// there completes with nothing.
void readGuess(std::shared_ptr<const LookupServices> services, const QString& code,
               GuessCompletion completion) {
    auto tryNextForm = [services, code, completion] {
        if (const auto longer = nextBarcodeForm(code)) {
            readGuess(services, *longer, completion);
        } else {
            completion(std::nullopt, std::nullopt);
        }
    };
    const auto node = services->codeNode(guessNode, code);
    // No node, as without a database or for a code that is no valid key, counts as a miss.
    if (!node) {
        tryNextForm();
        return;
    }
    node->readOnce([code, completion, tryNextForm](const std::optional<Failure>& error,
                                                   const DatabaseSnapshot& snapshot) {
        if (!error && snapshot.exists && !snapshot.value.isNull()) {
            std::optional<QString> guess;
            // A non-text value still ends the search, with no guess but with the form it was found
            // under.
            if (snapshot.value.typeId() == QMetaType::QString) {
                guess = LookupChain::limited(snapshot.value.toString());
            }
            completion(guess, code);
            return;
        }
        tryNextForm();
    });
}
} // namespace

BarcodeLookup::BarcodeLookup(HttpClient& http, RealtimeDatabase* database,
                             ProductLookupSettings settings)
    : services_(
          std::make_shared<LookupServices>(LookupServices{&http, database, std::move(settings)})) {}

void BarcodeLookup::lookUpBarcode(const QString& code, LookupCompletion completion) const {
    LookupChain::run(services_, code, std::move(completion));
}

void BarcodeLookup::lookUpBarcodeGuess(const QString& code, GuessCompletion completion) const {
    readGuess(services_, code, std::move(completion));
}

void BarcodeLookup::resolveBarcodeGuess(const QString& code, const QString& name,
                                        bool promote) const {
    if (const auto node = services_->codeNode(guessNode, code)) {
        node->removeValue();
    }
    if (promote) {
        if (const auto node = services_->codeNode(cacheNode, code)) {
            node->setValue(name);
        }
    }
}

void BarcodeLookup::recordBarcodeGuess(const QString& code, const QString& name) const {
    if (const auto node = services_->codeNode(guessNode, code)) {
        node->setValue(name);
    }
}
