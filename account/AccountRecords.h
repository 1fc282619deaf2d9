#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FileStore;
class RealtimeDatabase;

// What the app keeps in the database about an account: "users"/uid and the e-mail index under
// "userbuckets", written at every sign-in, and everything of the user removed at deletion.
namespace AccountRecords {

// The bucket of an e-mail: its first two characters lowercased, or "other" when one of them
// cannot be part of a key.
QString userBucketKey(const QString& email);
// Where the sign-in indexes `email` for `uid`: e-mails of one or two characters go to "other".
QString userBucketPath(const QString& uid, const QString& email);

// The sign-in result: "users"/uid holds the e-mail (or the empty text), and a non-empty e-mail
// is indexed in its bucket.
void recordSignIn(RealtimeDatabase& database, const QString& uid,
                  const std::optional<QString>& email);

// Removes the user's nodes ("users", the bucket entry, "backups", "messages", "connections" and
// every other user's record of them, found by reading the user's connections once besides
// `knownConnections`) and photos, then calls `done` once every removal has been answered, so the
// account itself can go after them while its token is still valid.
void removeUserData(RealtimeDatabase& database, FileStore* files, const QString& uid,
                    const std::optional<QString>& email, const QStringList& knownConnections,
                    std::function<void()> done);

} // namespace AccountRecords
