#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// A node's value as read: whether it exists, and its value as text, integer or map of text to
// values (QString, qint64, QVariantMap). Missing values read as empty texts.
struct DatabaseSnapshot {
    bool exists = false;
    QVariant value;

    QString text() const;
    std::optional<qint64> integer() const;
    QVariantMap map() const;
};

// The hosted realtime JSON tree. Writes and removals are fire-and-forget; callbacks and
// completions arrive on the main thread. Paths are "/"-separated keys.
class RealtimeDatabase {
public:
    using ReadCompletion =
        std::function<void(const std::optional<QString>& error, const DatabaseSnapshot&)>;
    using WatchCallback = std::function<void(const DatabaseSnapshot&)>;

    virtual ~RealtimeDatabase() = default;

    // A key that is unique and sorts after every key this client created before.
    virtual QString newKey() = 0;
    virtual void setValue(const QString& path, const QVariant& value) = 0;
    virtual void removeValue(const QString& path) = 0;
    virtual void readOnce(const QString& path, ReadCompletion completion) = 0;
    // Runs `callback` with the current value and again after every change at or below the node.
    virtual void watch(const QString& path, WatchCallback callback) = 0;
    // No callback registered on exactly this node runs any more.
    virtual void removeAllWatchers(const QString& path) = 0;

    // Whether `key` may be a single key of the tree: not empty, none of ". $ # [ ] /" and no
    // control characters.
    static bool isValidKey(const QString& key);
};

// A place in the tree, as the app code names nodes: root().child("backups").child(uid).
class DatabaseReference {
public:
    DatabaseReference(RealtimeDatabase* database, QString path = {});

    // `key` may hold "/" to go several levels down.
    DatabaseReference child(const QString& key) const;
    DatabaseReference childByNewKey() const;
    const QString& path() const { return path_; }
    QString key() const;

    void setValue(const QVariant& value) const { database_->setValue(path_, value); }
    void removeValue() const { database_->removeValue(path_); }
    void readOnce(RealtimeDatabase::ReadCompletion completion) const;
    void watch(RealtimeDatabase::WatchCallback callback) const;
    void removeAllWatchers() const { database_->removeAllWatchers(path_); }

private:
    RealtimeDatabase* database_;
    QString path_;
};
