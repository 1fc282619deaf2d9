#pragma once

#include "platform/Delays.h"
#include "platform/RealtimeDatabase.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Config;
class HttpClient;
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

// What every lookup needs, shared by the running lookups and the guesses.
struct LookupServices {
    // Long-lived services of the process: they outlive every lookup.
    HttpClient* http = nullptr;
    RealtimeDatabase* database = nullptr;
    ProductLookupSettings settings;

    // The database node `node`/`code`, or nothing when there is no database or the code is not
    // a single valid key.
    std::optional<DatabaseReference> codeNode(const QString& node, const QString& code) const;
};

// "Quorvane - iOS - version " and the app's version.
QString productLookupUserAgent();
