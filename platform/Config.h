#pragma once

#include "platform/ProviderSignIn.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Values that live outside the code: service addresses and keys, outgoing links and the
// private-relay mail domain. The profile's "kestrova.json" overrides the built-in defaults.
class Config {
public:
    Config();
    // Reads `filePath` over the defaults; a missing file keeps the defaults. Returns an error text
    // when the file exists but is not a JSON object.
    std::optional<QString> loadFile(const QString& filePath);
    void set(const QString& key, const QString& value);
    void setJson(const QString& key, const QJsonValue& value);

    QString value(const QString& key) const;

    QString backendUrl() const { return value(QStringLiteral("backendUrl")); }
    QString productDatabaseUrl() const { return value(QStringLiteral("productDatabaseUrl")); }
    QString barcodeServiceUrl() const { return value(QStringLiteral("barcodeServiceUrl")); }
    QString barcodeServiceKey() const { return value(QStringLiteral("barcodeServiceKey")); }
    QString upcServiceUrl() const { return value(QStringLiteral("upcServiceUrl")); }
    QString privateRelayDomain() const { return value(QStringLiteral("privateRelayDomain")); }
    QString privacyPolicyUrl() const { return value(QStringLiteral("privacyPolicyUrl")); }
    QString supportMail() const { return value(QStringLiteral("supportMail")); }
    QString storeReviewUrl() const { return value(QStringLiteral("storeReviewUrl")); }
    QString iosAppUrl() const { return value(QStringLiteral("iosAppUrl")); }
    QString androidAppUrl() const { return value(QStringLiteral("androidAppUrl")); }
    // The OpenID providers of the sign-in screen, in its order (Google, then Apple); only those
    // that "signInProviders" names with an issuer and a client id:
    //   "signInProviders": {"google": {"issuer": "https://accounts.google.com",
    //                                  "clientId": "…", "clientSecret": "…"}, "apple": {…}}
    QList<SignInProvider> signInProviders() const;

private:
    QJsonObject values_;
};
