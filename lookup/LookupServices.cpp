/*
 * Builds the lookup settings from the app configuration and the device locale, opens database
 * nodes keyed by a code, and gives the User-Agent text that every product request sends.
 */
#include "lookup/LookupServices.h"

#include "platform/Config.h"
#include "platform/Localizer.h"

ProductLookupSettings ProductLookupSettings::from(const Config& config, const LocaleInfo& locale) {
    ProductLookupSettings settings;
    settings.productDatabaseUrl = config.productDatabaseUrl();
    settings.barcodeServiceUrl = config.barcodeServiceUrl();
    settings.barcodeServiceKey = config.barcodeServiceKey();
    settings.upcServiceUrl = config.upcServiceUrl();
    // An empty device language falls back to "en". The timeout keeps its default from `Delays`.
    settings.languageCode = locale.language.isEmpty() ? QStringLiteral("en") : locale.language;
    return settings;
}

std::optional<DatabaseReference> LookupServices::codeNode(const QString& node,
                                                          const QString& code) const {
    // A code that is not a valid database key is never used as a path segment, so such codes skip
    // the shared cache entirely.
    if (!database || !RealtimeDatabase::isValidKey(code)) {
        return std::nullopt;
    }
    return DatabaseReference(database).child(node).child(code);
}

QString productLookupUserAgent() {
    QString version = QStringLiteral(KESTROVA_VERSION);
    // When no version is compiled in, a fixed version string is used.
    if (version.isEmpty()) {
        version = QStringLiteral("1.0.0");
    }
    return QStringLiteral("Quorvane - iOS - version ") + version;
}
