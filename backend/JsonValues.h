#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// The database's JSON values as the app's variants: strings as QString, whole numbers as qint64,
// other numbers as double, objects as QVariantMap, null as an invalid QVariant.
namespace JsonValues {

// Any JSON text, scalars included; nothing when it is not JSON.
std::optional<QVariant> parse(const QByteArray& json);
// The children a "patch" event sets: the object under "data" in `json`, with null children kept
// as invalid QVariants (removals), which parse() leaves out. Empty when there is none.
QVariantMap patchChildren(const QByteArray& json);
// Compact JSON of a value; an invalid QVariant is null.
QByteArray serialize(const QVariant& value);

} // namespace JsonValues
