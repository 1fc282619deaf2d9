#pragma once

#include "platform/Delays.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Config;
class HttpClient;
class RealtimeDatabase;
struct LocaleInfo;

// A product name and package quantity for a code. The product was found exactly when the name
// is present and not empty; on a plain miss both are absent.
using LookupCompletion =
    std::function<void(const std::optional<QString>& name, const std::optional<QString>& quantity)>;
// A name some user typed for a code, and the form of the code it was stored under.
using GuessCompletion =
    std::function<void(const std::optional<QString>& guess, const std::optional<QString>& code)>;

// Product names and quantities are cut to this many characters: a service (or the shared cache)
// may answer anything, and a name becomes a list item and a line of several local files.
inline constexpr qsizetype productTextMaxCharacters = 500;

inline bool isFoundProductName(const std::optional<QString>& name) {
    return name.has_value() && !name->isEmpty();
}

// Where the product services live and how long a request may take. An empty address means the
// service is not used.
struct ProductLookupSettings {
    QString productDatabaseUrl;
    QString barcodeServiceUrl;
    QString barcodeServiceKey;
    QString upcServiceUrl;
    // Language of the device, for the localised product name ("en" when empty).
    QString languageCode;
    std::chrono::milliseconds timeout = Delays::productLookupTimeout;

    static ProductLookupSettings from(const Config& config, const LocaleInfo& locale);
};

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

    struct Services;

private:
    std::shared_ptr<const Services> services_;
};

// "Quorvane - iOS - version " and the app's version.
QString productLookupUserAgent();
