/*
 * Keeps the realtime tree as nested QVariantMaps in root_ and serves reads, writes and watches on
 * it, handing every completion and watcher call to the scheduler's main queue instead of running
 * it inside the call. Paths are split into non-empty segments, so "a//b/" and "a/b" name the same
 * node, and watchers are kept under that joined form. Writes go through store and writeAt, then
 * notifyRelated queues each watcher whose path is the written path, above it or below it. While
 * reachable_ is false, writes and reads fail or are dropped and queued watcher calls return
 * without running; setReachable(true) replays every watched value.
 */
#include "platform/InMemoryDatabase.h"

#include "platform/Scheduler.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace {
// Writes `value` at `segments` below `node`; a null value removes, and emptied maps vanish.
void writeAt(QVariantMap& node, const QStringList& segments, int index, const QVariant& value) {
    const QString& key = segments.at(index);
    // At the last segment a null, invalid or empty-map value counts as deletion, so the tree keeps
    // no empty map there.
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
    // Taken out of its parent, the child is changed in place: a write of many children at once
    // copies no map per child.
    QVariantMap child = node.take(key).toMap();
    writeAt(child, segments, index + 1, value);
    // When the write emptied the child, for example removing "a/b" where "a" held only "b", "a" is
    // dropped too, so removals prune upward.
    if (!child.isEmpty()) {
        node.insert(key, child);
    }
}

QString unreachable() {
    return QStringLiteral("The server cannot be reached");
}

// The tag of a value: its canonical JSON (object keys sorted), hashed. A missing node is null.
QString versionOf(const DatabaseSnapshot& snapshot) {
    // Wrapped in an array because a QJsonDocument holds only an array or an object; this way a
    // scalar or null value serializes as well.
    const QJsonArray wrapped{snapshot.exists ? QJsonValue::fromVariant(snapshot.value)
                                             : QJsonValue(QJsonValue::Null)};
    const QByteArray json = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
    // The first 16 bytes of the SHA-256 digest, as 32 hex characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(json, QCryptographicHash::Sha256).left(16).toHex());
}

// True when either path lies at or below the other, and the empty root path relates to every path;
// "a/b" relates to "a" and "a/b/c" but not to "a/bc", since a prefix must end at a '/'.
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

// The first call gives "-k000000000000000001"; the counter starts at zero and is never reset.
QString InMemoryDatabase::newKey() {
    // Zero-padded counters sort in creation order.
    return QStringLiteral("-k%1").arg(++keyCounter_, 18, 10, QChar(u'0'));
}

// The fire-and-forget write: while unreachable it is dropped without any notice.
void InMemoryDatabase::setValue(const QString& path, const QVariant& value) {
    if (reachable_) {
        const QStringList parts = segments(path);
        store(parts, value);
        // The joined segments match the keys watchers_ holds, which are normalized the same way.
        notifyRelated({parts.join(u'/')});
    }
}

void InMemoryDatabase::removeValue(const QString& path) {
    // An invalid QVariant is treated by writeAt as deletion, which also prunes emptied parents.
    setValue(path, QVariant());
}

void InMemoryDatabase::store(const QStringList& parts, const QVariant& value) {
    if (parts.isEmpty()) {
        // The root path replaces the whole tree; a non-map value there leaves an empty tree, as
        // toMap yields an empty map.
        root_ = value.toMap();
    } else {
        writeAt(root_, parts, 0, value);
    }
}

void InMemoryDatabase::complete(const WriteCompletion& done, WriteOutcome outcome) {
    scheduler_.onMain([done, outcome = std::move(outcome)] { done(outcome); });
}

// Unreachable completes with status 0 and writes nothing; otherwise the store and the watcher
// deliveries are handed to the scheduler before the completion is.
void InMemoryDatabase::setValue(const QString& path, const QVariant& value, WriteCompletion done) {
    if (!reachable_) {
        complete(done, {WriteOutcome::Unreachable, 0, unreachable()});
        return;
    }
    setValue(path, value);
    complete(done, {WriteOutcome::Stored, 200, {}});
}

void InMemoryDatabase::updateChildren(const QString& path, const QVariantMap& children,
                                      WriteCompletion done) {
    if (!reachable_) {
        complete(done, {WriteOutcome::Unreachable, 0, unreachable()});
        return;
    }
    // As the server judges a PATCH: every key names a valid place, and no key lies within
    // another (the result would depend on their order). Nothing is written otherwise.
    const QStringList base = segments(path);
    QStringList places;
    QStringList sortable; // segments joined by a character no key holds, so they sort by segment
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        // Split without skipping empty parts, so an empty segment in a key such as "a//b" reaches
        // the key check instead of being dropped.
        const QStringList relative = it.key().split(u'/');
        for (const QString& key : relative) {
            if (!isValidKey(key)) {
                complete(done,
                         {WriteOutcome::Rejected, 400, QStringLiteral("Invalid key in PATCH")});
                return;
            }
        }
        places << (base + relative).join(u'/');
        sortable << relative.join(QChar(1));
    }
    // Sorted, a place within another follows it directly.
    sortable.sort();
    for (int i = 1; i < sortable.size(); ++i) {
        // With keys "a" and "a/b", sortable holds "a" and "a\1b"; the second starts with "a\1", so
        // they overlap, while "ab" does not start with "a\1" and passes.
        if (sortable.at(i).startsWith(sortable.at(i - 1) + QChar(1))) {
            complete(done, {WriteOutcome::Rejected, 400, QStringLiteral("PATCH keys overlap")});
            return;
        }
    }
    // Stored only after every check has passed, so a rejected PATCH leaves the tree untouched;
    // notifyRelated then queues each watcher at most once across all places.
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        store(base + it.key().split(u'/'), it.value());
    }
    notifyRelated(places);
    complete(done, {WriteOutcome::Stored, 200, {}});
}

std::optional<Failure> InMemoryDatabase::readFailure() const {
    // Unreachability takes precedence over an error set through failReadsWith.
    if (!reachable_) {
        return Failure{Failure::Unreachable, unreachable()};
    }
    return readError_;
}

void InMemoryDatabase::readVersioned(const QString& path, VersionedReadCompletion completion) {
    const std::optional<Failure> error = readFailure();
    const DatabaseSnapshot snapshot = error ? DatabaseSnapshot{} : valueAt(path);
    // The version is computed now from the same snapshot that is delivered, so the two agree; on
    // failure both are empty.
    const QString version = error ? QString() : versionOf(snapshot);
    scheduler_.onMain([completion = std::move(completion), error, snapshot, version] {
        completion(error, snapshot, version);
    });
}

void InMemoryDatabase::setValueIfUnchanged(const QString& path, const QVariant& value,
                                           const QString& version, WriteCompletion done) {
    if (!reachable_) {
        complete(done, {WriteOutcome::Unreachable, 0, unreachable()});
        return;
    }
    // Compared as of this call. A missing node has the version of null, so a version read while
    // the node was absent lets this write create it.
    if (versionAt(path) != version) {
        complete(done, {WriteOutcome::Conflict, 412, QStringLiteral("Precondition Failed")});
        return;
    }
    setValue(path, value, std::move(done));
}

QString InMemoryDatabase::versionAt(const QString& path) const {
    return versionOf(valueAt(path));
}

void InMemoryDatabase::setReachable(bool reachable) {
    // Only the change from unreachable to reachable replays the watchers; setting true twice
    // replays nothing.
    const bool reconnects = reachable && !reachable_;
    reachable_ = reachable;
    if (reconnects) {
        reconnectWatchers();
    }
}

// A missing key or a non-map along the walk means there is no node.
DatabaseSnapshot InMemoryDatabase::valueAt(const QString& path) const {
    QVariant node = root_;
    for (const QString& key : segments(path)) {
        const QVariantMap map = node.toMap();
        if (node.typeId() != QMetaType::QVariantMap || !map.contains(key)) {
            return {};
        }
        node = map.value(key);
    }
    // An empty map at the end, such as the empty root, counts as missing.
    if (node.typeId() == QMetaType::QVariantMap && node.toMap().isEmpty()) {
        return {};
    }
    return {true, node};
}

void InMemoryDatabase::readOnce(const QString& path, ReadCompletion completion) {
    const std::optional<Failure> error = readFailure();
    const DatabaseSnapshot snapshot = error ? DatabaseSnapshot{} : valueAt(path);
    scheduler_.onMain(
        [completion = std::move(completion), error, snapshot] { completion(error, snapshot); });
}

void InMemoryDatabase::watch(const QString& path, WatchCallback callback) {
    const QString key = segments(path).join(u'/');
    // Registered before the reachability check, so the callback is kept while unreachable and
    // hears the value on reconnect.
    watchers_[key].append(callback);
    if (!reachable_) {
        return; // it hears the value once reachable again
    }
    // The first delivery is the current value, an empty snapshot when the node is absent.
    const DatabaseSnapshot snapshot = valueAt(key);
    scheduler_.onMain([callback = std::move(callback), snapshot] { callback(snapshot); });
}

void InMemoryDatabase::removeAllWatchers(const QString& path) {
    // Removes every callback on exactly this path; callbacks on paths above or below it stay.
    watchers_.remove(segments(path).join(u'/'));
}

void InMemoryDatabase::notifyRelated(const QStringList& paths) {
    for (auto it = watchers_.cbegin(); it != watchers_.cend(); ++it) {
        const bool touched = std::any_of(paths.cbegin(), paths.cend(), [&](const QString& path) {
            return related(it.key(), path);
        });
        if (touched) {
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
    // Taken once, so every callback of the path hears the same value even if the tree changes
    // before delivery.
    const DatabaseSnapshot snapshot = valueAt(watchedPath);
    for (int i = 0; i < watchers_.value(watchedPath).size(); ++i) {
        // A watcher removed before delivery does not run, nor one whose connection went away.
        scheduler_.onMain([this, watchedPath, i, snapshot] {
            const auto current = watchers_.constFind(watchedPath);
            if (!reachable_) {
                return;
            }
            if (current != watchers_.cend() && i < current.value().size()) {
                current.value().at(i)(snapshot);
            }
        });
    }
}
