#include "backend/TreeCache.h"

#include <QStringList>

namespace {

// Sets the value at `keys[index..]` below `node`, in place; empty objects vanish, as on the
// server. Changing the node in place copies a map only while a snapshot handed out earlier still
// shares it, so a patch of many keys costs one copy, not one per key.
void setValueAt(QVariant& node, const QStringList& keys, qsizetype index, const QVariant& value) {
    if (index == keys.size()) {
        node = value;
        return;
    }
    if (node.typeId() != QMetaType::QVariantMap) {
        node = QVariantMap();
    }
    auto& map = *static_cast<QVariantMap*>(node.data());
    auto child = map.find(keys[index]);
    if (child == map.end()) {
        child = map.insert(keys[index], QVariant());
    }
    setValueAt(child.value(), keys, index + 1, value);
    if (!child.value().isValid()) {
        map.erase(child);
    }
    if (map.isEmpty()) {
        node = QVariant();
    }
}

QStringList keysOf(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

void TreeCache::put(const QString& path, const QVariant& value) {
    setValueAt(value_, keysOf(path), 0, value);
}

void TreeCache::patch(const QString& path, const QVariantMap& children) {
    const QStringList base = keysOf(path);
    for (auto it = children.begin(); it != children.end(); ++it) {
        setValueAt(value_, base + keysOf(it.key()), 0, it.value());
    }
}
