/*
 * Converts between JSON text and the variants the database layer stores. The converter recurses
 * through the tree, turning arrays into maps keyed by index and treating null and empty containers
 * as absent. parse() and patchChildren() share it. patchChildren() differs only in keeping null
 * children at its top level, so that removals reach the caller.
 */
#include "backend/JsonValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

QVariant toVariant(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double: {
        // Qt keeps whole numbers exact; timestamps and counters must stay integers.
        const double d = json.toDouble();
        // 3.0 becomes the qint64 3, while 2.5 stays a double. The 9.2e18 bound keeps the
        // conversion within qint64's range.
        if (std::floor(d) == d && std::fabs(d) < 9.2e18) {
            return json.toInteger(qint64(d));
        }
        return d;
    }
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Array: {
        // The tree stores arrays as objects keyed "0", "1", …
        QVariantMap map;
        const QJsonArray array = json.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // Null elements are dropped, but later elements keep their index: [1,null,3] becomes
            // {"0":1,"2":3}.
            if (QVariant child = toVariant(array.at(i)); child.isValid()) {
                map.insert(QString::number(i), child);
            }
        }
        // An array whose elements are all null, or one with no elements, is absent just like null.
        return map.isEmpty() ? QVariant() : QVariant(map);
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (QVariant child = toVariant(it.value()); child.isValid()) {
                map.insert(it.key(), child);
            }
        }
        return map.isEmpty() ? QVariant() : QVariant(map);
    }
    }
    return {};
}

} // namespace

std::optional<QVariant> JsonValues::parse(const QByteArray& json) {
    // QJsonDocument takes only objects and arrays at the top: wrap the value in an array.
    QJsonParseError error{};
    // A bare scalar such as 42 becomes [42]. Text holding two values, such as "1,2", parses to two
    // elements and is refused by the size check below.
    const QJsonDocument document = QJsonDocument::fromJson("[" + json + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1) {
        return std::nullopt;
    }
    return toVariant(document.array().at(0));
}

QVariantMap JsonValues::patchChildren(const QByteArray& json) {
    const QJsonObject children =
        QJsonDocument::fromJson(json).object().value(QStringLiteral("data")).toObject();
    QVariantMap map;
    for (auto it = children.begin(); it != children.end(); ++it) {
        // Unlike the object case of toVariant, invalid children are inserted here. Unparsable
        // text, or a missing "data" object, yields an empty map.
        map.insert(it.key(), toVariant(it.value()));
    }
    return map;
}

QByteArray JsonValues::serialize(const QVariant& value) {
    const QJsonValue json =
        value.isValid() ? QJsonValue::fromVariant(value) : QJsonValue(QJsonValue::Null);
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    // Strips the brackets that were wrapped around the value: ["a"] gives "a".
    return wrapped.mid(1, wrapped.size() - 2);
}
