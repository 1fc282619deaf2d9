/*
 * Keeps the signed-in user's backup record at "backups/<uid>" in step with this phone's replica by
 * merging in both directions, never by overwriting. An upload reads the record with its version
 * and merges the "sync" child, or the plain list children of an older record, into the replica,
 * along with the registered parts. It then builds a new record from the live lists overlaid with
 * the replica and writes it only if the version is still the same, reading again after each
 * conflict up to a bound. The watcher on "timestamp" fetches and merges each new value, and
 * schedules an upload when this phone knows more. The owedKey setting keeps a pending upload
 * across restarts, and read, write and timer callbacks check a weak pointer to life_, so they do
 * nothing once this object is gone.
 */
#include "sync/BackupSync.h"

#include "platform/Delays.h"
#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "store/TextFormat.h"
#include "sync/ChangePayloads.h"
#include "sync/LocalReplica.h"
#include "sync/SenderMemory.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(backupLog, "kestrova.backup")

namespace {

using namespace std::chrono_literals;

// The list children of the backup record and the files they hold, in the record's order.
struct ListChild {
    const char* key;
    LocalFiles::File file;
};
// record() writes one child per entry, and childOrder() puts them first. mergeBackup reads five of
// them as change payloads, plus the suggestions and the old shopping items.
constexpr ListChild listChildren[] = {
    {"oldShoppingItems", LocalFiles::OldShoppingList},
    {"shoppingItems", LocalFiles::ShoppingList},
    {"fridgeItems", LocalFiles::FridgeItems},
    {"stores", LocalFiles::Stores},
    {"shoppingSections", LocalFiles::ShoppingSections},
    {"fridgeSections", LocalFiles::FridgeSections},
    {"shoppingItemSuggestions", LocalFiles::ShoppingSuggestions},
};

// "timestampMillis" holds milliseconds, while "shoppingTimestamp" and "timestamp" hold whole
// seconds.
const QString millisKey = QStringLiteral("timestampMillis");
const QString syncKey = QStringLiteral("sync");
const QString timestampKey = QStringLiteral("timestamp");

// A conditional write that keeps meeting newer backups tries this often before it pauses.
constexpr int maxConflicts = 10;

QString backupPath(const QString& uid) {
    return QStringLiteral("backups/") + uid;
}

// The record without its times, for telling whether a backup already holds these lists.
QVariantMap withoutTimes(QVariantMap record) {
    record.remove(millisKey);
    record.remove(QStringLiteral("shoppingTimestamp"));
    record.remove(timestampKey);
    return record;
}

} // namespace

BackupSync::BackupSync(Scheduler& scheduler, RealtimeDatabase& database, LocalFiles& files,
                       Settings& settings, LocalReplica& replica)
    : scheduler_(scheduler)
    , database_(database)
    , files_(files)
    , settings_(settings)
    , replica_(replica) {}

BackupSync::~BackupSync() {
    stopWatching(); // no callback outlives this object
}

// Built once on the first call and kept for the program's lifetime.
const QStringList& BackupSync::childOrder() {
    static const QStringList order = [] {
        QStringList keys;
        for (const ListChild& child : listChildren) {
            keys << QString::fromLatin1(child.key);
        }
        return keys << millisKey << QStringLiteral("shoppingTimestamp") << timestampKey << syncKey;
    }();
    return order;
}

// Every asynchronous answer checks this again, because the user may have signed out or switched
// while the answer was on its way; a null live_ or an empty uid never counts as signed in.
bool BackupSync::isSignedIn(const QString& uid) const {
    return live_ && live_->uid() == uid && !uid.isEmpty();
}

bool BackupSync::hasOwedUpload() const {
    // The setting holds the uid of the user whose upload is pending, so an upload owed by a
    // different user does not count here.
    return live_ && live_->uid() && settings_.value(owedKey).toString() == *live_->uid();
}

void BackupSync::scheduleUpload(MealPlan& live) {
    live_ = &live;
    if (!live.uid()) {
        return;
    }
    const QString uid = *live.uid();
    // Recorded and flushed before the timer starts, so a restart before the timer fires still
    // finds the upload owed.
    settings_.setValue(owedKey, uid);
    settings_.sync();
    if (scheduled_) {
        return; // the upload that is due takes the lists as they are then
    }
    scheduled_ = true;
    // The uid is captured now; if another user is signed in when the timer fires, upload() finds
    // isSignedIn false and finishes without writing.
    scheduler_.onMainAfter(Delays::deferredBackup, [this, uid, alive = std::weak_ptr<int>(life_)] {
        if (!alive.expired()) {
            scheduled_ = false;
            upload(uid, 0);
        }
    });
}

void BackupSync::uploadBackup(MealPlan& live, std::function<void()> written) {
    live_ = &live;
    // Callbacks pile up in written_, and all of them run at the next finishUpload, whichever
    // upload reaches it.
    if (written) {
        written_ << std::move(written);
    }
    // No upload happens for a signed-out user or before the first backup check, and the callbacks
    // run at once.
    if (!live.uid() || live.awaitingFirstBackupCheck()) {
        finishUpload(false);
        return;
    }
    upload(*live.uid(), 0);
}

void BackupSync::finishUpload(bool written) {
    // The owed mark is cleared only after a real or unneeded write, and only while it names the
    // live user.
    if (written && live_ && live_->uid() && settings_.value(owedKey) == *live_->uid()) {
        settings_.remove(owedKey);
        settings_.sync();
    }
    // written_ is emptied before any callback runs, so a callback that queues another upload waits
    // for the next finish instead of running in this loop.
    for (const auto& done : std::exchange(written_, {})) {
        done();
    }
}

void BackupSync::upload(const QString& uid, int attempt) {
    if (!isSignedIn(uid) || live_->awaitingFirstBackupCheck()) {
        finishUpload(false);
        return;
    }
    // Only one upload runs at a time. A request that arrives during one sets uploadAgain_, which
    // is honoured only after a Stored write.
    if (uploading_) {
        uploadAgain_ = true;
        return;
    }
    uploading_ = true;
    // Without an answer the upload stays owed; the watcher's next answer (the server is back)
    // starts it again.
    const auto retryLater = [this] {
        uploading_ = false;
        retryOnAnswer_ = true;
        finishUpload(false);
    };
    database_.readVersioned(
        backupPath(uid), [this, uid, attempt, retryLater, alive = std::weak_ptr<int>(life_)](
                             const std::optional<Failure>& error, const DatabaseSnapshot& backup,
                             const QString& version) {
            if (alive.expired()) {
                return;
            }
            if (!isSignedIn(uid)) {
                uploading_ = false;
                finishUpload(false);
                return;
            }
            if (error) {
                qCInfo(backupLog) << "backup check failed:" << *error;
                retryLater();
                return;
            }
            const QVariantMap stored = backup.map();
            // The parts are merged first so that record() below includes them. When the lists
            // merge changes the replica, the store is told.
            mergeParts(stored);
            if (mergeBackup(uid, stored) && onReplicaChanged) {
                onReplicaChanged();
            }
            // The previous timestamp comes from the stored "timestamp", or 0 when it is missing or
            // not an integer, so the new one always lands later.
            const QVariantMap merged = record(
                uid, DatabaseSnapshot{true, stored.value(timestampKey)}.integer().value_or(0));
            // Nothing is written, yet the result counts as written, so the owed mark is cleared.
            if (backup.exists && withoutTimes(merged) == withoutTimes(stored)) {
                uploading_ = false;
                finishUpload(true); // the backup holds these lists already
                return;
            }
            // The write succeeds only if the record still has the version that was read, so no
            // other phone's upload is silently lost.
            database_.setValueIfUnchanged(
                backupPath(uid), merged, version,
                [this, uid, attempt, retryLater, merged,
                 alive = std::weak_ptr<int>(life_)](const WriteOutcome& outcome) {
                    if (alive.expired()) {
                        return;
                    }
                    switch (outcome.status) {
                    case WriteOutcome::Stored:
                        uploading_ = false;
                        // Remembering our own timestamp keeps the watcher from fetching again when
                        // it sees this write.
                        lastSeenTimestamp_ = merged.value(timestampKey).toLongLong();
                        finishUpload(true);
                        // The extra upload requested during this one starts over at attempt 0.
                        if (std::exchange(uploadAgain_, false)) {
                            upload(uid, 0);
                        }
                        return;
                    case WriteOutcome::Conflict:
                        // Another phone of the user uploaded meanwhile: merge that one too.
                        uploading_ = false;
                        // Attempts 0 through 9 read again; a conflict on attempt 9 gives 10 < 10,
                        // which is false, so the upload waits for the server's next answer.
                        if (attempt + 1 < maxConflicts) {
                            upload(uid, attempt + 1);
                        } else {
                            retryLater();
                        }
                        return;
                    // The owed mark is cleared without a write, so no later answer from the
                    // watcher retries this upload.
                    case WriteOutcome::Refused:
                        qCWarning(backupLog) << "the server refuses the backup:" << outcome.message;
                        uploading_ = false;
                        settings_.remove(owedKey);
                        settings_.sync();
                        finishUpload(false);
                        return;
                    // Any other outcome is treated as no answer, and the upload stays owed.
                    default:
                        qCInfo(backupLog) << "backup upload failed:" << outcome.message;
                        retryLater();
                        return;
                    }
                });
        });
}

QVariantMap BackupSync::record(const QString& uid, qint64 previousTimestamp) const {
    // Without a live store of this uid, the record starts from an empty snapshot; in both cases
    // the replica's lists are laid over it.
    MealPlanSnapshot state =
        live_ && live_->uid() == uid ? live_->makeSnapshot() : MealPlanSnapshot();
    replica_.lists().applyTo(state);
    QVariantMap record;
    for (const ListChild& child : listChildren) {
        record.insert(QString::fromLatin1(child.key), files_.encode(state, child.file));
    }
    // Every upload moves "timestamp", which the user's other phones watch.
    const qint64 nowMillis = scheduler_.nowMillis();
    // The time in seconds is at least the previous value plus one. With now at 1000500 ms and a
    // previous value of 1000, the seconds are 1001 and the millis 1001000; with a previous value
    // of 999, the seconds are 1000 and the millis keep 1000500.
    const qint64 seconds = std::max(nowMillis / 1000, previousTimestamp + 1);
    record.insert(millisKey, seconds == nowMillis / 1000 ? nowMillis : seconds * 1000);
    record.insert(QStringLiteral("shoppingTimestamp"), seconds);
    record.insert(timestampKey, seconds);
    // fetchAndMerge compares this compact JSON text with the replica's own to tell whether this
    // phone knows more than the backup.
    record.insert(
        syncKey,
        QString::fromUtf8(QJsonDocument(replica_.lists().toJson()).toJson(QJsonDocument::Compact)));
    for (const BackupPart* part : parts_) {
        record.insert(part->backupKey(), part->backupText());
    }
    return record;
}

// A part is merged only when its child is a string. Its text is compared after merging, and a
// missing child reads as an empty string, so that also counts as lacking unless the part's text is
// empty.
bool BackupSync::mergeParts(const QVariantMap& backup) {
    bool backupLacks = false;
    for (BackupPart* part : std::as_const(parts_)) {
        const QVariant text = backup.value(part->backupKey());
        if (text.typeId() == QMetaType::QString) {
            part->mergeBackupText(text.toString());
        }
        backupLacks = backupLacks || text.toString() != part->backupText();
    }
    return backupLacks;
}

bool BackupSync::mergeBackup(const QString& uid, const QVariantMap& backup) {
    // An empty record, or a replica that belongs to another user, changes nothing.
    if (backup.isEmpty() || replica_.uid() != uid) {
        return false;
    }
    const QVariant sync = backup.value(syncKey);
    // A "sync" child that parses to a non-empty object takes the whole replica path, and the plain
    // children are then ignored.
    if (sync.typeId() == QMetaType::QString) {
        const QJsonObject json = QJsonDocument::fromJson(sync.toString().toUtf8()).object();
        if (!json.isEmpty()) {
            const bool changed = replica_.merge(ListsReplica::fromJson(json));
            if (changed) {
                replica_.save();
            }
            return changed;
        }
    }
    // A backup written by a phone that knows only the nine children: its lists are read as
    // changes against the last such backup, its history and suggestions are taken in.
    const std::optional<qint64> seconds =
        DatabaseSnapshot{true, backup.value(timestampKey)}.integer();
    // Without an integer "timestamp", the plain children are not read at all; with one, its
    // seconds times 1000 stamps every payload.
    if (!seconds) {
        return false;
    }
    ListsReplica lists = replica_.lists();
    SenderLists& memory = replica_.sender(QStringLiteral("backup"));
    using namespace ChangePayloads;
    const std::pair<const char*, Kind> kinds[] = {{"shoppingItems", ShoppingItems},
                                                  {"fridgeItems", FridgeItems},
                                                  {"stores", Stores},
                                                  {"shoppingSections", Sections},
                                                  {"fridgeSections", FridgeSections}};
    for (const auto& [key, kind] : kinds) {
        const QVariant text = backup.value(QString::fromLatin1(key));
        if (text.typeId() == QMetaType::QString) {
            mergePlainPayload(kind, text.toString(), QStringLiteral("backup"), *seconds * 1000,
                              memory, lists);
        }
    }
    const Hlc clock{*seconds * 1000, 0, QStringLiteral("backup")};
    for (const QString& name : TextFormat::decodeList(
             backup.value(QStringLiteral("shoppingItemSuggestions")).toString())) {
        // Suggestions from a backup are only ever added, never removed.
        if (!name.isEmpty() && !lists.suggestions.contains(name)) {
            lists.suggestions.mergeAdded(name, clock);
        }
    }
    // The history is replaced only when this backup's clock is later than the one that set the
    // current history, so an older backup cannot undo a newer one.
    if (lists.historyClock < clock) {
        lists.history = TextFormat::decodeHistoryTable(
            backup.value(QStringLiteral("oldShoppingItems")).toString());
        lists.historyClock = clock;
    }
    const bool changed = replica_.merge(lists);
    // Saved even when merge reports no change, since `memory` is a reference into the replica and
    // mergePlainPayload was given it.
    replica_.save();
    return changed;
}

void BackupSync::stopWatching() {
    // Resetting answered_ makes the next watcher's first answer count as first, and clearing
    // lastSeenTimestamp_ makes its first sighting fetch the backup.
    answered_ = false;
    retryOnAnswer_ = false;
    if (!watchedPath_.isEmpty()) {
        database_.removeAllWatchers(watchedPath_);
        watchedPath_.clear();
    }
    lastSeenTimestamp_.reset();
}

void BackupSync::watchBackupTimestamp(MealPlan& live) {
    live_ = &live;
    // Any earlier watch is removed first, so only one timestamp path is watched at a time.
    stopWatching();
    if (!live.uid()) {
        return;
    }
    const QString uid = *live.uid();
    watchedPath_ = backupPath(uid) + QStringLiteral("/timestamp");
    database_.watch(watchedPath_, [this, uid](const DatabaseSnapshot& snapshot) {
        if (!isSignedIn(uid)) {
            return;
        }
        const std::optional<qint64> timestamp = snapshot.integer();
        // A missing timestamp means there is no backup, so a user still waiting for the first
        // check keeps the lists on this phone.
        if (!snapshot.exists) {
            adoptLocalLists(uid);
        } else if (timestamp != lastSeenTimestamp_) {
            lastSeenTimestamp_ = timestamp;
            fetchAndMerge(uid);
        }
        // Owed since before a restart (the first answer), or the server answers again after a
        // check that found none: one more try each time.
        const bool firstAnswer = !answered_;
        answered_ = true;
        // No extra upload starts while one is scheduled or running.
        if (hasOwedUpload() && !scheduled_ && !uploading_ &&
            (firstAnswer || std::exchange(retryOnAnswer_, false))) {
            upload(uid, 0);
        }
    });
}

void BackupSync::fetchAndMerge(const QString& uid) {
    database_.readOnce(backupPath(uid), [this, uid, alive = std::weak_ptr<int>(life_)](
                                            const std::optional<Failure>& error,
                                            const DatabaseSnapshot& snapshot) {
        if (alive.expired() || !isSignedIn(uid)) {
            return;
        }
        if (error) {
            qCWarning(backupLog) << "reading the backup failed:" << *error;
            // Clearing the remembered timestamp makes even the same value count as new at the next
            // sighting.
            lastSeenTimestamp_.reset(); // the next sighting tries again
            return;
        }
        if (!snapshot.exists) {
            adoptLocalLists(uid);
            return;
        }
        // Both merges always run: the lists first, then the parts.
        const bool changed = mergeBackup(uid, snapshot.map());
        const bool partsAhead = mergeParts(snapshot.map());
        if (changed && onReplicaChanged) {
            onReplicaChanged();
        } else if (live_->awaitingFirstBackupCheck()) {
            adoptLocalLists(uid);
        }
        // This phone knows more than the backup: it follows.
        const QVariant sync = snapshot.map().value(syncKey);
        // A backup without a "sync" child, such as one written by an older phone, reads as empty
        // text here and so always leads to an upload.
        if (partsAhead ||
            sync.toString() !=
                QString::fromUtf8(
                    QJsonDocument(replica_.lists().toJson()).toJson(QJsonDocument::Compact))) {
            scheduleUpload(*live_);
        }
    });
}

void BackupSync::adoptLocalLists(const QString& uid) {
    // Acts only for the signed-in uid and only while the first backup check is still pending.
    if (isSignedIn(uid) && live_->awaitingFirstBackupCheck()) {
        live_->adoptLocalLists();
    }
}
