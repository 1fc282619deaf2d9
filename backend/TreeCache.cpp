#include "backend/TreeCache.h"

#include <QStringList>

namespace {

// Sets the value at `keys[index..]` below `node`; empty objects vanish, as on the server.
QVariant withValueAt(const QVariant& node, const QStringList& keys, qsizetype index,
                     const QVariant& value) {
    if (index == keys.size()) {
        return value;
    }
    QVariantMap map = node.typeId() == QMetaType::QVariantMap ? node.toMap() : QVariantMap();
    const QVariant child = withValueAt(map.value(keys[index]), keys, index + 1, value);
    if (child.isValid()) {
        map.insert(keys[index], child);
    } else {
        map.remove(keys[index]);
    }
    return map.isEmpty() ? QVariant() : QVariant(map);
}

QStringList keysOf(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

void TreeCache::put(const QString& path, const QVariant& value) {
    value_ = withValueAt(value_, keysOf(path), 0, value);
}

void TreeCache::patch(const QString& path, const QVariantMap& children) {
    const QStringList base = keysOf(path);
    for (auto it = children.begin(); it != children.end(); ++it) {
        value_ = withValueAt(value_, base + keysOf(it.key()), 0, it.value());
    }
}
