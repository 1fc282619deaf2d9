/*
 * Keeps the two connection records of each pair of users, under connections/<owner>/<other>, for
 * the user signed in to the store. A request looks the typed address up in its user bucket, then
 * reads the requester's own record before writing the pair. Approving, declining and ending a
 * connection set only the status field of both records; approving also joins both users' circles
 * with approved records both ways. Reads are one-shot callbacks and writes are setValue calls that
 * are not awaited. Callbacks capture the database by reference and the store through a QPointer,
 * so a store that is gone is skipped.
 */
#include "sharing/ConnectionRecords.h"

#include "account/AccountRecords.h"
#include "platform/EmailAddress.h"
#include "platform/RealtimeDatabase.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

#include <QPointer>
#include <QVariantMap>

namespace {

// For owner "a" and other "b" this gives "connections/a/b".
QString recordPath(const QString& owner, const QString& other) {
    return QStringLiteral("connections/%1/%2").arg(owner, other);
}

// A whole record: the status text, the other user's id and that user's address.
QVariantMap record(ConnectionStatus status, const QString& other, const QString& otherMail) {
    return {{QStringLiteral("status"), connectionStatusText(status)},
            {QStringLiteral("user_to"), other},
            {QStringLiteral("user_to_mail"), otherMail}};
}

// The records of a node read as the app writes them: other user id to its text fields.
QMap<QString, QVariantMap> recordsOf(const DatabaseSnapshot& snapshot) {
    // Children that are not maps are skipped.
    QMap<QString, QVariantMap> records;
    const QVariantMap value = snapshot.map();
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap) {
            records.insert(it.key(), it.value().toMap());
        }
    }
    return records;
}

QString textField(const QVariantMap& fields, const char* name) {
    const QVariant value = fields.value(QString::fromLatin1(name));
    // A missing or non-text field gives an empty string; hasTextField tells absent apart from
    // empty.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool hasTextField(const QVariantMap& fields, const char* name) {
    return fields.value(QString::fromLatin1(name)).typeId() == QMetaType::QString;
}

void writeApproved(RealtimeDatabase& database, const QString& owner, const QString& other,
                   const QString& otherMail) {
    // Overwrites the whole record, not only its status.
    database.setValue(recordPath(owner, other),
                      record(ConnectionStatus::Approved, other, otherMail));
}

// The request's records, once the requester's record of the pair has been read. Asking a user
// who is connected already would turn the pair back to an open request.
void writeRequest(RealtimeDatabase& database, QPointer<MealPlan> store, const QString& other,
                  const QString& otherMail, const QString& uid, const QString& email,
                  const std::function<void(const QString&)>& done) {
    // Only the status field of the requester's own record of the pair is read.
    database.readOnce(
        recordPath(uid, other) + QStringLiteral("/status"),
        [&database, store, other, otherMail, uid, email, done](const std::optional<Failure>&,
                                                               const DatabaseSnapshot& status) {
            // Any status other than approved, even a missing or unknown one, writes the pair:
            // requested under uid and pending under the other user. The read's failure is not
            // looked at.
            if (connectionStatusFromText(status.text()) != ConnectionStatus::Approved) {
                database.setValue(recordPath(uid, other),
                                  record(ConnectionStatus::Requested, other, otherMail));
                database.setValue(recordPath(other, uid),
                                  record(ConnectionStatus::Pending, uid, email));
                // Lists are sent only if the store still exists and the same user is still signed
                // in.
                if (store && store->uid() == uid) {
                    store->sendListsTo(other);
                }
            }
            // done gets an empty key even when nothing was written because the pair is already
            // approved.
            done(QString());
        });
}

} // namespace

ConnectionRecords::ConnectionRecords(RealtimeDatabase& database, MealPlan& store)
    : database_(database)
    , store_(store) {}

void ConnectionRecords::requestConnection(const QString& typedMail, RequestDone done) {
    // Trailing blanks are trimmed and the address is lowercased before any check.
    const QString mail = trimTrailingBlanks(typedMail).toLower();
    if (!mail.contains(u'@')) {
        done(QStringLiteral("invalid_mail"));
        return;
    }
    const std::optional<QString> uid = store_.uid();
    const std::optional<QString> email = store_.email();
    if (!uid || !email) {
        // Only a signed-in user with an e-mail can be found by the other side.
        done(QStringLiteral("login_failed"));
        return;
    }
    // Addresses of at least 3 code points (toUcs4 counts code points) use their bucket key;
    // shorter ones, such as "a@", use "other".
    const QString bucket =
        mail.toUcs4().size() >= 3 ? AccountRecords::userBucketKey(mail) : QStringLiteral("other");
    // The answers use only the database and the store, which outlive these records: a request
    // made just before the screen goes away is still written in full.
    database_.readOnce(
        QStringLiteral("userbuckets/") + bucket,
        [&database = database_, store = QPointer(&store_), mail, uid = *uid, email = *email,
         done](const std::optional<Failure>& error, const DatabaseSnapshot& snapshot) {
            // A read error and a missing bucket both give login_failed.
            if (error || !snapshot.exists) {
                done(QStringLiteral("login_failed"));
                return;
            }
            // Bucket entries map a user id to an address; both sides are compared in comparison
            // form, and entries that are not text are skipped.
            const QString wanted = EmailAddress::comparisonForm(mail);
            const QVariantMap entries = snapshot.map();
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                if (it.value().typeId() != QMetaType::QString ||
                    EmailAddress::comparisonForm(it.value().toString()) != wanted) {
                    continue;
                }
                // The first matching entry decides: the user's own id gives no_self_connection.
                if (it.key() == uid) {
                    done(QStringLiteral("no_self_connection"));
                    return;
                }
                // The request stores the address from the bucket, not the typed one.
                writeRequest(database, store, it.key(), it.value().toString(), uid, email, done);
                return;
            }
            done(QStringLiteral("user_not_known"));
        });
}

void ConnectionRecords::setStatus(const QString& owner, const QString& other,
                                  ConnectionStatus status) {
    // Only the status subfield is written, so the other fields of the record stay.
    database_.setValue(recordPath(owner, other) + QStringLiteral("/status"),
                       connectionStatusText(status));
}

void ConnectionRecords::approveConnectionRequest(const QString& requester,
                                                 const QString& requesterMail) {
    const std::optional<QString> uid = store_.uid();
    // Does nothing without a signed-in user or a requester id.
    if (!uid || requester.isEmpty()) {
        return;
    }
    // Both records become approved before the lists and circles are merged.
    setStatus(*uid, requester, ConnectionStatus::Approved);
    setStatus(requester, *uid, ConnectionStatus::Approved);
    // The requester's lists that came with the request are joined into this user's, and the
    // joined lists go back: neither user loses a list by connecting.
    store_.mergeWaitingListsOf(requester);
    mergeConnectionGroups(requester, requesterMail);
}

void ConnectionRecords::declineConnectionRequest(const QString& requester) {
    const std::optional<QString> uid = store_.uid();
    if (!uid || requester.isEmpty()) {
        return;
    }
    // Both records of the pair become disapproved.
    setStatus(*uid, requester, ConnectionStatus::Disapproved);
    setStatus(requester, *uid, ConnectionStatus::Disapproved);
}

void ConnectionRecords::mergeConnectionGroups(const QString& requester,
                                              const QString& requesterMail) {
    const std::optional<QString> uid = store_.uid();
    const std::optional<QString> email = store_.email();
    if (!uid) {
        return;
    }
    // This user's circle as it stands: everyone in it is joined to the requester.
    QList<std::pair<QString, QString>> circle;
    // Each of this user's connections with a known address, except the requester, gets approved
    // records with the requester both ways; the pairs are kept for the read below.
    for (const QString& member : store_.connections()) {
        if (member != requester && store_.connectionMailMapping().contains(member)) {
            const QString mail = store_.connectionMailMapping().value(member);
            circle << std::pair{member, mail};
            writeApproved(database_, member, requester, requesterMail);
            writeApproved(database_, requester, member, mail);
        }
    }
    const QString me = *uid;
    // An empty address is written when the store has none.
    const QString myMail = email.value_or(QString());
    // Then, for each approved record of the requester that has a user_to_mail and is not this
    // user, that member is joined to this user and to every member of this user's circle.
    database_.readOnce(QStringLiteral("connections/") + requester,
                       [&database = database_, me, myMail, circle](
                           const std::optional<Failure>& error, const DatabaseSnapshot& snapshot) {
                           // A read error or missing node ends the merge silently, leaving only
                           // the writes already made above.
                           if (error || !snapshot.exists) {
                               return;
                           }
                           const auto records = recordsOf(snapshot);
                           for (auto it = records.cbegin(); it != records.cend(); ++it) {
                               const QString& member = it.key();
                               if (connectionStatusFromText(textField(it.value(), "status")) !=
                                       ConnectionStatus::Approved ||
                                   !hasTextField(it.value(), "user_to_mail") || member == me) {
                                   continue;
                               }
                               const QString mail = textField(it.value(), "user_to_mail");
                               writeApproved(database, me, member, mail);
                               writeApproved(database, member, me, myMail);
                               // Members of both circles are joined with each other too, or
                               // they would overwrite each other's lists unseen.
                               for (const auto& [ownMember, ownMail] : circle) {
                                   if (ownMember != member) {
                                       writeApproved(database, ownMember, member, mail);
                                       writeApproved(database, member, ownMember, ownMail);
                                   }
                               }
                           }
                       });
}

void ConnectionRecords::loadMyConnections(RowsLoaded done) {
    // Without a signed-in user nothing is read and done never runs.
    const std::optional<QString> uid = store_.uid();
    if (!uid) {
        return;
    }
    database_.readOnce(
        QStringLiteral("connections/") + *uid,
        [done](const std::optional<Failure>& error, const DatabaseSnapshot& snapshot) {
            // Errors and an empty node also leave done uncalled.
            if (error || !snapshot.exists) {
                return;
            }
            QList<Row> rows;
            const auto records = recordsOf(snapshot);
            for (auto it = records.cbegin(); it != records.cend(); ++it) {
                const QString statusText = textField(it.value(), "status");
                const auto status = connectionStatusFromText(statusText);
                // An open request is taken back, a connection ended: each says which.
                const QString action =
                    status == ConnectionStatus::Pending     ? QStringLiteral("disapprove")
                    : status == ConnectionStatus::Requested ? QStringLiteral("cancel_request")
                    : status == ConnectionStatus::Approved  ? QStringLiteral("end_connection")
                                                            : QString();
                // The status key is the stored text as it stands, even when the status is unknown.
                rows << Row{it.key(), textField(it.value(), "user_to_mail"), status, statusText,
                            action};
            }
            done(rows);
        });
}

void ConnectionRecords::endConnection(const QString& other) {
    const std::optional<QString> uid = store_.uid();
    if (!uid || other.isEmpty()) {
        // Does nothing without a signed-in user or another user's id.
        return;
    }
    setStatus(*uid, other, ConnectionStatus::Disapproved);
    setStatus(other, *uid, ConnectionStatus::Disapproved);
}
