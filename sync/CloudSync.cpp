/*
 * Assembles, for the signed-in user, the replica, the outbox, the backup, the change messages and
 * the connection watcher, and serves SyncLayer by passing each call on to them. Most entry points
 * call open() first, so that the replica and outbox belong to the live user. Merges that arrive
 * from the backup or from messages all go through handOverMerged, which updates the store, saves
 * the files and schedules a backup.
 */
#include "sync/CloudSync.h"

#include "platform/Delays.h"
#include "platform/Scheduler.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"

#include <utility>

CloudSync::CloudSync(Scheduler& scheduler, RealtimeDatabase& database, LocalFiles& files,
                     Settings& settings, const Scheduler* wallClock, Scheduler* retryClock)
    : scheduler_(scheduler)
    , settings_(settings)
    , replica_(files.documents(), scheduler, wallClock ? *wallClock : std::as_const(scheduler))
    , outbox_(files.documents(), scheduler, database, retryClock)
    , backup_(scheduler, database, files, settings, replica_)
    , messages_(scheduler, wallClock ? *wallClock : std::as_const(scheduler), database, replica_,
                outbox_, settings)
    , connections_(database, messages_) {
    backup_.onReplicaChanged = [this] { handOverMerged(); };
    messages_.onReplicaChanged = [this] { handOverMerged(); };
    // Whenever the server answers again, the outbox retries at once instead of waiting out its
    // pause.
    messages_.onServerAnswered = [this] { outbox_.retryNow(); };
    outbox_.onFullRecipientsChanged = [this] {
        if (live_) {
            // Sorted, so the store gets the same order each time for the same set of recipients.
            QStringList full = outbox_.fullRecipients().values();
            full.sort();
            live_->setPartnersNotTakingChanges(full);
        }
    };
}

void CloudSync::open(MealPlan& live) {
    live_ = &live;
    replica_.open(live.uidText());
    outbox_.setUser(live.uidText());
}

void CloudSync::recordSave(MealPlan& live, MealPlanSnapshot& state, bool share) {
    if (!live.uid() || live.awaitingFirstBackupCheck()) {
        return; // signed out, or a user new to this phone whose backup is not checked yet
    }
    open(live);
    // When recordLocal reports no change, nothing is saved, broadcast or uploaded.
    if (!replica_.lists().recordLocal(state, replica_.clock())) {
        return;
    }
    // Every phone shows the items in the order they were made; so does this one.
    replica_.lists().applyTo(state);
    replica_.save();
    if (share) {
        messages_.broadcast(live);
    }
    backup_.scheduleUpload(live);
}

void CloudSync::identifyItems(MealPlan& live, MealPlanSnapshot& loaded) {
    open(live);
    if (!live.uid() || live.awaitingFirstBackupCheck()) {
        return; // another user's lists, or nobody's: nothing to take in
    }
    // A copy taken before identifying, so a save happens only when something actually changed.
    const ListsReplica before = replica_.lists();
    replica_.lists().identify(loaded);
    // The replica is written before the files, so what it holds is never older than them.
    replica_.lists().applyTo(loaded);
    if (!(replica_.lists() == before)) {
        replica_.save(); // lists from before the replica were taken in
    }
}

void CloudSync::handOverMerged() {
    MealPlan* live = live_;
    // A replica left over from another user is never handed to this store.
    if (!live || !live->uid() || replica_.uid() != live->uidText()) {
        return;
    }
    MealPlanSnapshot state = live->makeSnapshot();
    replica_.lists().applyTo(state);
    // While the first backup check is pending, the lists count as restored rather than merged.
    if (live->awaitingFirstBackupCheck()) {
        live->takeOverRestoredLists(state);
    } else {
        live->takeOverMergedLists(state);
    }
    live->setShoppingUpdated(true);
    // The updated flag drops after the pulse delay; the QPointer skips the reset if the store has
    // been deleted by then.
    scheduler_.onMainAfter(Delays::shoppingUpdatedPulse, [store = QPointer(live)] {
        if (store) {
            store->setShoppingUpdated(false);
        }
    });
    live->saveLocally();
    backup_.scheduleUpload(*live);
}

void CloudSync::uploadBackup(MealPlan& live, std::function<void()> written) {
    open(live);
    backup_.uploadBackup(live, std::move(written));
}

void CloudSync::watchBackupTimestamp(MealPlan& live) {
    open(live);
    backup_.watchBackupTimestamp(live);
}

void CloudSync::watchConnections(MealPlan& live, PendingRequest onPendingRequest) {
    open(live);
    connections_.watchConnections(live, std::move(onPendingRequest));
}

void CloudSync::sendListsTo(MealPlan& live, const QString& recipient) {
    open(live);
    messages_.sendListsTo(live, recipient);
}

void CloudSync::mergeWaitingListsOf(MealPlan& live, const QString& requester) {
    open(live);
    messages_.mergeWaitingListsOf(live, requester);
}

void CloudSync::stopWatching() {
    backup_.stopWatching();
    connections_.stopWatching();
    messages_.stopWatching();
}

qsizetype CloudSync::unsentWrites(const QString& uid) const {
    return outbox_.pendingFor(uid);
}

void CloudSync::addBackupPart(BackupPart& part) {
    backup_.addPart(part);
}
