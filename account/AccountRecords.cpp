/*
 * Builds the database paths of an account and writes or removes them. recordSignIn sets
 * "users/uid" and, for a non-empty e-mail, an index entry under "userbuckets/<bucket>/uid".
 * removeUserData removes those nodes plus "backups", "messages" and the connection records on both
 * sides, then calls `done` once the file removal and a closing read have both answered. The two
 * paths share one counter.
 */
#include "account/AccountRecords.h"

#include "platform/FileStore.h"
#include "platform/RealtimeDatabase.h"

#include <memory>

namespace {

// E-mails are counted in Unicode characters (code points), the same way on the server.
QList<uint> characters(const QString& text) {
    // A character outside the Basic Multilingual Plane is one element here, not a surrogate pair,
    // so taking two elements never splits a character.
    return text.toUcs4();
}

// These characters cannot appear in a database key, so a bucket name holding one would make a
// broken path.
bool isKeyBreaker(uint c) {
    return c == '.' || c == '#' || c == '$' || c == '[' || c == ']';
}

} // namespace

QString AccountRecords::userBucketKey(const QString& email) {
    // mid() on a shorter list returns what there is: "a" gives one element.
    const QList<uint> first = characters(email).mid(0, 2);
    for (const uint c : first) {
        if (isKeyBreaker(c)) {
            return QStringLiteral("other");
        }
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(first.constData()), first.size())
        .toLower();
}

QString AccountRecords::userBucketPath(const QString& uid, const QString& email) {
    // Only e-mails longer than two characters get their own bucket: "ab" goes to "other", although
    // userBucketKey would give "ab".
    const QString bucket =
        characters(email).size() > 2 ? userBucketKey(email) : QStringLiteral("other");
    return QStringLiteral("userbuckets/") + bucket + u'/' + uid;
}

void AccountRecords::recordSignIn(RealtimeDatabase& database, const QString& uid,
                                  const std::optional<QString>& email) {
    // A missing e-mail still writes the node, with the empty text.
    database.setValue(QStringLiteral("users/") + uid, email.value_or(QString()));
    if (email && !email->isEmpty()) {
        database.setValue(userBucketPath(uid, *email), *email);
    }
}

void AccountRecords::removeUserData(RealtimeDatabase& database, FileStore* files,
                                    const QString& uid, const std::optional<QString>& email,
                                    const QStringList& knownConnections,
                                    std::function<void()> done) {
    database.removeValue(QStringLiteral("users/") + uid);
    if (email && characters(*email).size() > 2) {
        database.removeValue(userBucketPath(uid, *email));
    }
    database.removeValue(QStringLiteral("backups/") + uid);
    database.removeValue(QStringLiteral("messages/") + uid);

    // Photos go in parallel; the account waits for both the photos and the tree.
    auto pending = std::make_shared<int>(files ? 2 : 1);
    // Both callbacks hold copies that share `pending`, and `done` runs on whichever answer brings
    // it to zero. Without a FileStore the count starts at 1, so only the database path counts.
    auto finishOne = [pending, done = std::move(done)] {
        if (--*pending == 0 && done) {
            done();
        }
    };
    if (files) {
        // The file store's failure is not looked at; a failed removal still counts as answered.
        files->remove(QStringLiteral("shared/") + uid,
                      [finishOne](const std::optional<Failure>&) { finishOne(); });
    }

    const QString ownNode = QStringLiteral("connections/") + uid;
    // The read's failure is not looked at; removal goes on with whatever keys the snapshot holds.
    database.readOnce(
        ownNode, [&database, uid, ownNode, knownConnections,
                  finishOne](const std::optional<Failure>&, const DatabaseSnapshot& snapshot) {
            // Everyone who has a record in the user's node, and everyone the store knew of.
            QStringList others = knownConnections;
            // The keys of the user's own node name the other users, merged with `knownConnections`
            // without duplicates.
            for (const QString& other : snapshot.map().keys()) {
                if (!others.contains(other)) {
                    others << other;
                }
            }
            database.removeValue(ownNode);
            for (const QString& other : others) {
                if (RealtimeDatabase::isValidKey(other)) {
                    database.removeValue(QStringLiteral("connections/") + other + u'/' + uid);
                }
            }
            // Requests of one client are answered in call order: this read completes only after
            // every removal above.
            database.readOnce(ownNode, [finishOne](const std::optional<Failure>&,
                                                   const DatabaseSnapshot&) { finishOne(); });
        });
}
