#pragma once

#include "platform/Failure.h"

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

// What became of a write whose caller waits for it.
struct WriteOutcome {
    enum Status {
        Stored,      // the server has it
        Unreachable, // no answer (offline, connection refused, timed out): try again later
        Refused,     // 401/403: the rules or the account refuse it; retrying will not help
        TooLarge,    // 413: too large, or the recipient's message queue is full (may pass later)
        Conflict,    // 412: a conditional write met another version (nothing was written)
        Rejected     // any other answer (400, 5xx, malformed): `message` says which
    };
    Status status = Stored;
    int httpStatus = 0; // the server's status code, 0 without an answer
    QString message;    // the server's words, for the log and the user
    bool stored() const { return status == Stored; }
};

// The hosted realtime JSON tree. setValue and removeValue are fire-and-forget; the writes that
// take a WriteCompletion report what became of them. Callbacks and completions arrive on the
// main thread. Paths are "/"-separated keys.
class RealtimeDatabase {
public:
    using ReadCompletion =
        std::function<void(const std::optional<Failure>& error, const DatabaseSnapshot&)>;
    using WatchCallback = std::function<void(const DatabaseSnapshot&)>;
    using WriteCompletion = std::function<void(const WriteOutcome&)>;
    using VersionedReadCompletion =
        std::function<void(const std::optional<Failure>& error, const DatabaseSnapshot& value,
                           const QString& version)>;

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

    // As setValue (a null/invalid QVariant removes), and `done` learns what became of it.
    virtual void setValue(const QString& path, const QVariant& value, WriteCompletion done) = 0;
    // Several children of `path` in one request (PATCH): keys may be paths of several segments
    // ("a/b"); an invalid QVariant removes that child. All or nothing.
    virtual void updateChildren(const QString& path, const QVariantMap& children,
                                WriteCompletion done) = 0;
    // A read that also answers the node's version: an opaque tag that changes whenever the value
    // does (a missing node has a version too).
    virtual void readVersioned(const QString& path, VersionedReadCompletion completion) = 0;
    // Replaces the node only while its version is still `version`; otherwise nothing is written
    // and `done` gets Conflict. The check and the write are one atomic step on the server, also
    // across several server instances on one PostgreSQL database.
    virtual void setValueIfUnchanged(const QString& path, const QVariant& value,
                                     const QString& version, WriteCompletion done) = 0;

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
    void setValue(const QVariant& value, RealtimeDatabase::WriteCompletion done) const {
        database_->setValue(path_, value, std::move(done));
    }
    void updateChildren(const QVariantMap& children, RealtimeDatabase::WriteCompletion done) const {
        database_->updateChildren(path_, children, std::move(done));
    }
    void readVersioned(RealtimeDatabase::VersionedReadCompletion completion) const {
        database_->readVersioned(path_, std::move(completion));
    }
    void setValueIfUnchanged(const QVariant& value, const QString& version,
                             RealtimeDatabase::WriteCompletion done) const {
        database_->setValueIfUnchanged(path_, value, version, std::move(done));
    }
    void removeAllWatchers() const { database_->removeAllWatchers(path_); }

private:
    RealtimeDatabase* database_;
    QString path_;
};
