#pragma once

#include "lookup/LookupServices.h"

#include <QString>

#include <memory>

// Turns a scanned code into a product name: the built-in table, the public product database,
// the shared cache in the realtime database, two barcode services, then the code's longer
// standard forms. Also reads, resolves and records the guesses users type for unknown codes.
//
// Each call carries its own state and shares the settings it needs until its completion has run,
// so the object may go away while lookups are still running; the completion is still delivered.
// Completions run on the thread where the deciding step finished: at once for a built-in table hit,
// else on the HTTP client's or the database's completion thread.
//
// Scanned codes are outside input: where a code goes into a request address every character
// but A-Z a-z 0-9 - . _ ~ is percent-encoded, and a code that is not a single valid database
// key never reaches the database (those steps count as a miss).
class BarcodeLookup {
public:
    // `http` and `database` belong to the process's service graph and outlive every lookup.
    // `database` may be null (no backend): the database steps are then a miss.
    BarcodeLookup(HttpClient& http, RealtimeDatabase* database, ProductLookupSettings settings);

    void lookUpBarcode(const QString& code, LookupCompletion completion) const;
    void lookUpBarcodeGuess(const QString& code, GuessCompletion completion) const;
    // Deletes the guess for `code`; with `promote` the name also becomes the shared name.
    void resolveBarcodeGuess(const QString& code, const QString& name, bool promote) const;
    // The name the user typed for a code no source knew, replacing any earlier guess.
    void recordBarcodeGuess(const QString& code, const QString& name) const;

private:
    std::shared_ptr<const LookupServices> services_;
};
