/*
 * Reads snapshot values in the three shapes the app uses, checks single keys, and builds
 * references. A reference only carries a database pointer and a path, and forwards reads and
 * watches to the database with that path.
 */
#include "platform/RealtimeDatabase.h"

QString DatabaseSnapshot::text() const {
    if (!exists) {
        return {};
    }
    // A map has no text form, so it reads as empty text.
    return value.typeId() == QMetaType::QVariantMap ? QString() : value.toString();
}

std::optional<qint64> DatabaseSnapshot::integer() const {
    if (!exists) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // A double counts only if it round-trips through qint64: 3.0 gives 3, 3.5 gives nothing.
        if (d == double(qint64(d))) {
            return qint64(d);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QVariantMap DatabaseSnapshot::map() const {
    return exists && value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

bool RealtimeDatabase::isValidKey(const QString& key) {
    if (key.isEmpty()) {
        return false;
    }
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'.' || u == u'$' || u == u'#' || u == u'[' ||
            u == u']' || u == u'/') {
            return false;
        }
    }
    return true;
}

DatabaseReference::DatabaseReference(RealtimeDatabase* database, QString path)
    : database_(database)
    , path_(std::move(path)) {}

DatabaseReference DatabaseReference::child(const QString& key) const {
    QString trimmed = key;
    // Leading slashes are stripped, so child("/a") on "x" gives "x/a", not "x//a"; at the root
    // (empty path) the key alone becomes the path.
    while (trimmed.startsWith(u'/')) {
        trimmed.remove(0, 1);
    }
    return {database_, path_.isEmpty() ? trimmed : path_ + u'/' + trimmed};
}

DatabaseReference DatabaseReference::childByNewKey() const {
    return child(database_->newKey());
}

QString DatabaseReference::key() const {
    // The last segment: "backups/u1" gives "u1", and the root gives an empty key.
    return path_.section(u'/', -1);
}

void DatabaseReference::readOnce(RealtimeDatabase::ReadCompletion completion) const {
    database_->readOnce(path_, std::move(completion));
}

void DatabaseReference::watch(RealtimeDatabase::WatchCallback callback) const {
    database_->watch(path_, std::move(callback));
}
