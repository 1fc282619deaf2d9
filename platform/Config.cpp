/*
 * Holds the app's settings as one JSON object: the built-in defaults from the resource file, then
 * a profile file's top-level keys over them, then single keys set in code. Reads return text, or a
 * SignInProvider list built from the "signInProviders" object.
 */
#include "platform/Config.h"

#include <QFile>
#include <QJsonDocument>

namespace {
QJsonObject readObject(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Empty text, a parse error or a top-level array all give a non-object and set the error text.
    if (!document.isObject()) {
        *error = QStringLiteral("%1: not a JSON object (%2)").arg(path, parseError.errorString());
        return {};
    }
    return document.object();
}
} // namespace

Config::Config() {
    QString ignored;
    // A missing or broken resource leaves the values empty; its error is not reported.
    values_ = readObject(QStringLiteral(":/config/default-config.json"), &ignored);
}

std::optional<QString> Config::loadFile(const QString& filePath) {
    if (!QFile::exists(filePath)) {
        return std::nullopt;
    }
    QString error;
    const QJsonObject overrides = readObject(filePath, &error);
    if (!error.isEmpty()) {
        return error;
    }
    // The merge is shallow: an override of "signInProviders" replaces the whole object, so a file
    // naming only "google" drops the default "apple" entry.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        values_.insert(it.key(), it.value());
    }
    return std::nullopt;
}

void Config::set(const QString& key, const QString& value) {
    values_.insert(key, value);
}

void Config::setJson(const QString& key, const QJsonValue& value) {
    values_.insert(key, value);
}

QString Config::value(const QString& key) const {
    return values_.value(key).toString();
}

QList<SignInProvider> Config::signInProviders() const {
    const QJsonObject providers = values_.value(QStringLiteral("signInProviders")).toObject();
    QList<SignInProvider> result;
    for (const QString& name : {QStringLiteral("google"), QStringLiteral("apple")}) {
        const QJsonObject entry = providers.value(name).toObject();
        SignInProvider provider{name, entry.value(QStringLiteral("issuer")).toString(),
                                entry.value(QStringLiteral("clientId")).toString(),
                                entry.value(QStringLiteral("clientSecret")).toString()};
        // A provider with an issuer and a client id is kept even when its client secret is empty.
        if (!provider.issuer.isEmpty() && !provider.clientId.isEmpty()) {
            result << provider;
        }
    }
    return result;
}
