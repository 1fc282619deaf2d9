/*
 * Keeps this phone's sync state in one JSON file. The constructor reads or creates the device id
 * that names the clock's node, and open loads one user's lists, sender memory and clock. merge
 * folds in another replica, and save writes everything back on the background queue. The file
 * holds one user only: opening a different user starts from an empty replica, and the next save
 * overwrites the file.
 */
#include "sync/LocalReplica.h"

#include "platform/Documents.h"
#include "platform/Scheduler.h"
#include "store/ItemIds.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(replicaLog, "kestrova.replica")

LocalReplica::LocalReplica(Documents& documents, Scheduler& scheduler, const Scheduler& wallClock)
    : documents_(documents)
    , scheduler_(scheduler)
    , clock_(QString(), [&wallClock] { return wallClock.nowMillis(); }) {
    const auto text = documents_.readText(fileName);
    const QJsonObject json =
        text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
    device_ = json.value(QStringLiteral("device")).toString();
    // A missing file, unreadable JSON or a missing field all lead to a new device id, which is
    // kept from the next save on.
    if (device_.isEmpty()) {
        device_ = ItemIds::make();
    }
    clock_ = HybridClock(device_, [&wallClock] { return wallClock.nowMillis(); });
}

void LocalReplica::open(const QString& uid) {
    // Opening the same user again keeps the state in memory instead of rereading the file.
    if (uid == uid_) {
        return;
    }
    uid_ = uid;
    // Reset first, so that a file of another user, or an empty uid, leaves a fresh replica.
    lists_ = {};
    senders_.clear();
    const auto text = documents_.readText(fileName);
    const QJsonObject json =
        text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
    if (json.value(QStringLiteral("uid")).toString() == uid && !uid.isEmpty()) {
        lists_ = ListsReplica::fromJson(json.value(QStringLiteral("lists")).toObject());
        const QJsonObject senders = json.value(QStringLiteral("senders")).toObject();
        for (auto it = senders.constBegin(); it != senders.constEnd(); ++it) {
            senders_.insert(it.key(), SenderLists::fromJson(it.value().toObject()));
        }
        // The clock restores from both the saved reading and the newest clock in the lists, so the
        // next tick follows everything stored even when the "clock" field is missing.
        if (const auto last = Hlc::fromText(json.value(QStringLiteral("clock")).toString())) {
            clock_.restore(*last);
        }
        clock_.restore(lists_.latestClock());
    }
}

bool LocalReplica::merge(const ListsReplica& other) {
    const bool changed = lists_.merge(other);
    clock_.observe(other.latestClock());
    return changed;
}

void LocalReplica::save() {
    // With no user open there is nothing to write.
    if (uid_.isEmpty()) {
        return;
    }
    // The age is measured against the clock's last wall time, not the phone's current time.
    lists_.dropTombstonesBefore(clock_.last().wall - tombstoneLifetimeMillis);
    QJsonObject senders;
    for (auto it = senders_.cbegin(); it != senders_.cend(); ++it) {
        senders.insert(it.key(), it.value().toJson());
    }
    // Posted at once, so the replica is written before the list files of the same save (the
    // background queue keeps the order): the replica on disk is never older than the files.
    scheduler_.inBackground([documents = &documents_, lists = lists_, senders, uid = uid_,
                             device = device_, clock = clock_.last()] {
        // Everything is captured by value, so edits on the main thread after this call do not
        // reach this write.
        const QJsonObject json{{QStringLiteral("uid"), uid},
                               {QStringLiteral("device"), device},
                               {QStringLiteral("clock"), clock.toText()},
                               {QStringLiteral("lists"), lists.toJson()},
                               {QStringLiteral("senders"), senders}};
        if (const auto error = documents->writeText(
                fileName, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)))) {
            // A failed write is only logged; the next save writes the whole state again.
            qCWarning(replicaLog) << "writing the sync state failed:" << *error;
        }
    });
}
