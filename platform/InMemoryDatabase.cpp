#include "platform/InMemoryDatabase.h"

#include "platform/Scheduler.h"

namespace {
// Writes `value` at `segments` below `node`; a null value removes, and emptied maps vanish.
void writeAt(QVariantMap& node, const QStringList& segments, int index, const QVariant& value) {
    const QString& key = segments.at(index);
    if (index == segments.size() - 1) {
        const bool empty = !value.isValid() || value.isNull() ||
                           (value.typeId() == QMetaType::QVariantMap && value.toMap().isEmpty());
        if (empty) {
            node.remove(key);
        } else {
            node.insert(key, value);
        }
        return;
    }
    QVariantMap child = node.value(key).toMap();
    writeAt(child, segments, index + 1, value);
    if (child.isEmpty()) {
        node.remove(key);
    } else {
        node.insert(key, child);
    }
}

bool related(const QString& a, const QString& b) {
    auto within = [](const QString& inner, const QString& outer) {
        return outer.isEmpty() || inner == outer || inner.startsWith(outer + u'/');
    };
    return within(a, b) || within(b, a);
}
} // namespace

InMemoryDatabase::InMemoryDatabase(Scheduler& scheduler) : scheduler_(scheduler) {}

QStringList InMemoryDatabase::segments(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString InMemoryDatabase::newKey() {
    // Zero-padded counters sort in creation order.
    return QStringLiteral("-k%1").arg(++keyCounter_, 18, 10, QChar(u'0'));
}

void InMemoryDatabase::setValue(const QString& path, const QVariant& value) {
    const QStringList parts = segments(path);
    if (parts.isEmpty()) {
        root_ = value.toMap();
    } else {
        writeAt(root_, parts, 0, value);
    }
    notifyRelated(parts.join(u'/'));
}

void InMemoryDatabase::removeValue(const QString& path) {
    setValue(path, QVariant());
}

DatabaseSnapshot InMemoryDatabase::valueAt(const QString& path) const {
    QVariant node = root_;
    for (const QString& key : segments(path)) {
        const QVariantMap map = node.toMap();
        if (node.typeId() != QMetaType::QVariantMap || !map.contains(key)) {
            return {};
        }
        node = map.value(key);
    }
    if (node.typeId() == QMetaType::QVariantMap && node.toMap().isEmpty()) {
        return {};
    }
    return {true, node};
}

void InMemoryDatabase::readOnce(const QString& path, ReadCompletion completion) {
    const auto error = readError_;
    const DatabaseSnapshot snapshot = error ? DatabaseSnapshot{} : valueAt(path);
    scheduler_.onMain(
        [completion = std::move(completion), error, snapshot] { completion(error, snapshot); });
}

void InMemoryDatabase::watch(const QString& path, WatchCallback callback) {
    const QString key = segments(path).join(u'/');
    watchers_[key].append(callback);
    const DatabaseSnapshot snapshot = valueAt(key);
    scheduler_.onMain([callback = std::move(callback), snapshot] { callback(snapshot); });
}

void InMemoryDatabase::removeAllWatchers(const QString& path) {
    watchers_.remove(segments(path).join(u'/'));
}

void InMemoryDatabase::notifyRelated(const QString& path) {
    for (auto it = watchers_.cbegin(); it != watchers_.cend(); ++it) {
        if (related(it.key(), path)) {
            notifyWatchersOf(it.key());
        }
    }
}

void InMemoryDatabase::reconnectWatchers() {
    for (auto it = watchers_.cbegin(); it != watchers_.cend(); ++it) {
        notifyWatchersOf(it.key());
    }
}

void InMemoryDatabase::notifyWatchersOf(const QString& watchedPath) {
    const DatabaseSnapshot snapshot = valueAt(watchedPath);
    for (int i = 0; i < watchers_.value(watchedPath).size(); ++i) {
        // A watcher removed before delivery does not run.
        scheduler_.onMain([this, watchedPath, i, snapshot] {
            const auto current = watchers_.constFind(watchedPath);
            if (current != watchers_.cend() && i < current.value().size()) {
                current.value().at(i)(snapshot);
            }
        });
    }
}
