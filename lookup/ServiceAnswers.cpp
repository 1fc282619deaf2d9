/*
 * Reads the JSON bodies of the three product services. Each reader parses the body as a top-level
 * object and follows a fixed path of keys. The first missing or wrongly typed step gives nothing.
 * The barcode and UPC readers share `knownName`, which also rejects empty names.
 */
#include "lookup/ServiceAnswers.h"

#include "store/TextHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// A parse error, or a top-level array or scalar, gives nothing.
std::optional<QJsonObject> topLevelObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The barcode services answer "unknown" (in any capitalisation) for codes they do not know.
std::optional<QString> knownName(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString name = value.toString();
    // For example, "Unknown" and "UNKNOWN" are both rejected, while "Unknown Brand" is kept.
    if (name.isEmpty() || name.toLower() == QLatin1String("unknown")) {
        return std::nullopt;
    }
    return name;
}
} // namespace

std::optional<ProductDatabaseAnswer> readProductDatabaseAnswer(const QByteArray& body,
                                                               const QString& languageCode) {
    const auto top = topLevelObject(body);
    if (!top || !top->value(QLatin1String("product")).isObject()) {
        return std::nullopt;
    }
    const QJsonObject product = top->value(QLatin1String("product")).toObject();
    // With language "de", the keys tried are "product_name_de", "product_name_en" and
    // "product_name" in that order. If only "product_name_en" is a string, such as "Milk", the
    // name is "Milk".
    const QString language = languageCode.isEmpty() ? QStringLiteral("en") : languageCode;
    std::optional<QString> name;
    for (const QString& key : {QStringLiteral("product_name_") + language,
                               QStringLiteral("product_name_en"), QStringLiteral("product_name")}) {
        const QJsonValue value = product.value(key);
        if (value.isString()) {
            name = value.toString();
            break;
        }
    }
    // The first string found is final even when empty, so an empty localised name is not replaced
    // by a later key.
    if (!name || name->isEmpty()) {
        return std::nullopt;
    }
    const QJsonValue quantity = product.value(QLatin1String("quantity"));
    // A quantity of blanks only gives an empty quantity. Any other quantity is returned untrimmed,
    // so "500 g " keeps its trailing blank.
    const bool hasQuantity =
        quantity.isString() && !trimTrailingBlanks(quantity.toString()).isEmpty();
    return ProductDatabaseAnswer{*name, hasQuantity ? quantity.toString() : QString()};
}

std::optional<QString> readBarcodeServiceAnswer(const QByteArray& body) {
    const auto top = topLevelObject(body);
    if (!top) {
        return std::nullopt;
    }
    const QJsonValue product = top->value(QLatin1String("product"));
    if (!product.isObject()) {
        return std::nullopt;
    }
    const QJsonValue attributes = product.toObject().value(QLatin1String("attributes"));
    if (!attributes.isObject()) {
        return std::nullopt;
    }
    return knownName(attributes.toObject().value(QLatin1String("product")));
}

std::optional<QString> readUpcServiceAnswer(const QByteArray& body) {
    const auto top = topLevelObject(body);
    if (!top) {
        return std::nullopt;
    }
    const QJsonValue items = top->value(QLatin1String("items"));
    // Only the first item is read. Any later items are ignored, even when the first has no known
    // title.
    if (!items.isArray() || items.toArray().isEmpty() || !items.toArray().first().isObject()) {
        return std::nullopt;
    }
    return knownName(items.toArray().first().toObject().value(QLatin1String("title")));
}
