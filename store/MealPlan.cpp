/*
 * Implements the app's single main-thread store: list setters that notify, row ids kept for the
 * shopping and fridge lists, saving and loading through background work, an undo stack, and the
 * handover between signed-in users. A save first goes to the sync layer. It then either writes at
 * once or waits while `isDownloading_` is set; that flag serves as the busy mark for both writes
 * and loads. A write hops main → background → main, and clearing the busy flag at its end starts
 * one write for every save that queued meanwhile. `awaitingFirstBackupCheck_` holds back sync,
 * stamps and uploads for a user new to this phone until `adoptLocalLists` or
 * `takeOverRestoredLists` answers their backup check.
 */
#include "store/MealPlan.h"

#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "store/ItemIds.h"
#include "store/LocalFiles.h"
#include "store/SyncLayer.h"
#include "store/UndoStep.h"

#include <QPointer>

#include <algorithm>
#include <utility>

// `context_` is a copy, but its members are references (and a pointer), so the copies later
// captured by background lambdas reach the same scheduler, files, settings and sync layer.
MealPlan::MealPlan(StoreContext context, QObject* parent) : QObject(parent), context_(context) {}

// Each generated setter assigns and notifies even when the value is equal; it touches no ids, so
// it serves only the lists that carry none.
#define KESTROVA_LIST_SETTER(name, setter, type)                                                   \
    void MealPlan::setter(const type& value) {                                                     \
        lists_.name = value;                                                                       \
        Q_EMIT name##Changed();                                                                    \
    }
KESTROVA_LIST_SETTER(oldShoppingList, setOldShoppingList, Table)
KESTROVA_LIST_SETTER(stores, setStores, TextList)
KESTROVA_LIST_SETTER(shoppingSections, setShoppingSections, TextList)
KESTROVA_LIST_SETTER(fridgeSections, setFridgeSections, TextList)
KESTROVA_LIST_SETTER(shoppingSuggestions, setShoppingSuggestions, TextList)
KESTROVA_LIST_SETTER(sectionMapping, setSectionMapping, Mapping)
KESTROVA_LIST_SETTER(imageMapping, setImageMapping, Mapping)
KESTROVA_LIST_SETTER(imageSyncMapping, setImageSyncMapping, Mapping)
#undef KESTROVA_LIST_SETTER

void MealPlan::setShoppingList(const Table& value) {
    // Ids are derived from the current rows and ids before the list changes, then handed to the
    // two-argument form, where the counts always match.
    setShoppingList(value, ItemIds::follow(lists_.shoppingList, lists_.shoppingIds, value));
}

void MealPlan::setShoppingList(const Table& value, const QStringList& ids) {
    // `before` keeps the old rows so that the item diff below can compare them with the new ones.
    const Table before = std::exchange(lists_.shoppingList, value);
    // Supplied ids are used only when there is one per row. Otherwise they follow from the old
    // rows; `lists_.shoppingIds` is still the old list here, because the argument is built before
    // `std::exchange` assigns. Example: 3 rows with 2 ids → `follow(before, oldIds, value)`.
    const QStringList idsBefore = std::exchange(
        lists_.shoppingIds,
        ids.size() == value.size() ? ids : ItemIds::follow(before, lists_.shoppingIds, value));
    // The list signal comes first and the item diff second, so that listeners of the diff already
    // see the new list.
    Q_EMIT shoppingListChanged();
    const ItemChanges changes =
        ItemChanges::between(before, idsBefore, lists_.shoppingList, lists_.shoppingIds);
    // An assignment whose rows and ids match the old ones yields an empty diff and sends no item
    // signal.
    if (!changes.isEmpty()) {
        Q_EMIT shoppingItemsChanged(changes);
    }
}

void MealPlan::setFridgeList(const Table& value) {
    setFridgeList(value, ItemIds::follow(lists_.fridgeList, lists_.fridgeIds, value));
}

// Mirrors `setShoppingList` for the fridge rows and ids.
void MealPlan::setFridgeList(const Table& value, const QStringList& ids) {
    const Table before = std::exchange(lists_.fridgeList, value);
    const QStringList idsBefore = std::exchange(
        lists_.fridgeIds,
        ids.size() == value.size() ? ids : ItemIds::follow(before, lists_.fridgeIds, value));
    Q_EMIT fridgeListChanged();
    const ItemChanges changes =
        ItemChanges::between(before, idsBefore, lists_.fridgeList, lists_.fridgeIds);
    if (!changes.isEmpty()) {
        Q_EMIT fridgeItemsChanged(changes);
    }
}

void MealPlan::setIsDownloading(bool value) {
    isDownloading_ = value;
    Q_EMIT isDownloadingChanged();
    // The write starts only when busy ends with a save queued. Emptying `waitingCompletions_`
    // first means saves that arrive during this new write gather for the next one.
    if (!isDownloading_ && queuedSave_) {
        queuedSave_ = false;
        const QList<SaveCompletion> waiting = std::exchange(waitingCompletions_, {});
        // The single write's outcome goes to every waiting caller. Empty completions, queued by
        // `saveLocally()`, are skipped.
        writeFiles([waiting](const std::optional<Failure>& error) {
            for (const SaveCompletion& completion : waiting) {
                if (completion) {
                    completion(error);
                }
            }
        });
    }
}

void MealPlan::setUid(const std::optional<QString>& value) {
    uid_ = value;
    Q_EMIT uidChanged();
}

void MealPlan::setEmail(const std::optional<QString>& value) {
    email_ = value;
    Q_EMIT emailChanged();
}

void MealPlan::setConnections(const TextList& value) {
    connections_ = value;
    Q_EMIT connectionsChanged();
}

void MealPlan::setConnectionMailMapping(const Mapping& value) {
    connectionMailMapping_ = value;
    Q_EMIT connectionMailMappingChanged();
}

void MealPlan::setShoppingUpdated(bool value) {
    shoppingUpdated_ = value;
    Q_EMIT shoppingUpdatedChanged();
}

void MealPlan::setPartnersNotTakingChanges(const QStringList& uids) {
    // Unlike the other setters, this one notifies only on a real change.
    if (uids != partnersNotTakingChanges_) {
        partnersNotTakingChanges_ = uids;
        Q_EMIT partnersNotTakingChangesChanged();
    }
}

// Email, the mail mapping and the stamp are left out; the stamp is filled in by
// `LocalFiles::writeAll` on success.
MealPlanSnapshot MealPlan::makeSnapshot() const {
    MealPlanSnapshot copy;
    copy.oldShoppingList = lists_.oldShoppingList;
    copy.shoppingList = lists_.shoppingList;
    copy.fridgeList = lists_.fridgeList;
    copy.shoppingIds = lists_.shoppingIds;
    copy.fridgeIds = lists_.fridgeIds;
    copy.stores = lists_.stores;
    copy.shoppingSections = lists_.shoppingSections;
    copy.fridgeSections = lists_.fridgeSections;
    copy.shoppingSuggestions = lists_.shoppingSuggestions;
    copy.sectionMapping = lists_.sectionMapping;
    copy.imageMapping = lists_.imageMapping;
    copy.imageSyncMapping = lists_.imageSyncMapping;
    copy.uid = uid_;
    copy.connections = connections_;
    copy.connectionsKnown = connectionsKnown_;
    return copy;
}

void MealPlan::takeOverLists(const MealPlanSnapshot& loaded) {
    setOldShoppingList(loaded.oldShoppingList);
    // The two-argument setters keep the loaded ids when there is one per row.
    setShoppingList(loaded.shoppingList, loaded.shoppingIds);
    setFridgeList(loaded.fridgeList, loaded.fridgeIds);
    setStores(loaded.stores);
    setShoppingSections(loaded.shoppingSections);
    setFridgeSections(loaded.fridgeSections);
    setShoppingSuggestions(loaded.shoppingSuggestions);
    setSectionMapping(loaded.sectionMapping);
    setImageMapping(loaded.imageMapping);
    setImageSyncMapping(loaded.imageSyncMapping);
    Q_EMIT listsTakenOver();
}

// The three mappings are never assigned here, so `undo` sets them itself afterwards.
void MealPlan::takeOverMergedLists(const MealPlanSnapshot& merged) {
    // Only what changed notifies: the screens keep their rows and scroll positions.
    if (merged.oldShoppingList != lists_.oldShoppingList) {
        setOldShoppingList(merged.oldShoppingList);
    }
    if (merged.shoppingList != lists_.shoppingList || merged.shoppingIds != lists_.shoppingIds) {
        setShoppingList(merged.shoppingList, merged.shoppingIds);
    }
    if (merged.fridgeList != lists_.fridgeList || merged.fridgeIds != lists_.fridgeIds) {
        setFridgeList(merged.fridgeList, merged.fridgeIds);
    }
    if (merged.stores != lists_.stores) {
        setStores(merged.stores);
    }
    if (merged.shoppingSections != lists_.shoppingSections) {
        setShoppingSections(merged.shoppingSections);
    }
    if (merged.fridgeSections != lists_.fridgeSections) {
        setFridgeSections(merged.fridgeSections);
    }
    if (merged.shoppingSuggestions != lists_.shoppingSuggestions) {
        setShoppingSuggestions(merged.shoppingSuggestions);
    }
    Q_EMIT listsTakenOver();
}

void MealPlan::save(SaveCompletion completion) {
    requestSave(true, std::move(completion));
}

void MealPlan::saveLocally() {
    requestSave(false, {});
}

void MealPlan::saveLocally(SaveCompletion completion) {
    requestSave(false, std::move(completion));
}

void MealPlan::recordForSync(bool share) {
    // Sync takes the change at once, whatever the files wait for: the messages go out in
    // parallel with the writing. Until a user new to this phone has had their backup checked,
    // their saves stay local.
    if (awaitingFirstBackupCheck_) {
        // A held user's change is neither recorded nor shared, yet `requestSave` still writes the
        // files.
        return;
    }
    // The snapshot goes to `recordSave` by reference. When it comes back with other rows or ids,
    // the store takes them over so that screens and sync agree on item ids.
    MealPlanSnapshot state = makeSnapshot();
    context_.sync.recordSave(*this, state, share);
    if (state.shoppingIds != lists_.shoppingIds || state.shoppingList != lists_.shoppingList) {
        setShoppingList(state.shoppingList, state.shoppingIds);
    }
    if (state.fridgeIds != lists_.fridgeIds || state.fridgeList != lists_.fridgeList) {
        setFridgeList(state.fridgeList, state.fridgeIds);
    }
}

void MealPlan::requestSave(bool share, SaveCompletion completion) {
    // Sync is told before the write or the queueing, so a queued save still shares its change at
    // once.
    recordForSync(share);
    if (isDownloading_) {
        // A write or a load is under way: one write follows it, with the state current then,
        // and tells every save that waited for it.
        queuedSave_ = true;
        // Even an empty completion is queued; `setIsDownloading` skips it when the queued write
        // ends.
        waitingCompletions_.append(std::move(completion));
        return;
    }
    writeFiles(std::move(completion));
}

void MealPlan::writeFiles(SaveCompletion completion) {
    Scheduler& scheduler = context_.scheduler;
    // `QPointer` turns into null if the store is destroyed before a queued step runs. The final
    // step still calls `completion`, so callers always hear an outcome.
    QPointer<MealPlan> self(this);
    scheduler.onMain([self, completion] {
        if (!self) {
            return;
        }
        // Busy is set on the main thread, and the snapshot and stamp are taken in the same step. A
        // write queued behind an earlier one therefore writes the state as it is when it starts.
        self->setIsDownloading(true);
        StoreContext context = self->context_;
        const bool held = self->awaitingFirstBackupCheck_;
        // A save is stamped after the state it replaces (its own last save or a restored
        // backup), or the user's other phones would take the new state for the one they
        // already have and never fetch it.
        const StateStamp replaced = self->internalStamp();
        context.scheduler.inBackground([self, completion, context, held, replaced,
                                        snapshot = self->makeSnapshot()]() mutable {
            // `wallClock`, when given, stamps the save in place of the scheduler's clock.
            const Scheduler& stamps = context.wallClock ? *context.wallClock : context.scheduler;
            const std::optional<QString> fileError =
                context.files.writeAll(snapshot, replaced.next(stamps.nowMillis()));
            const std::optional<Failure> error =
                fileError ? std::optional(Failure{Failure::Files, *fileError}) : std::nullopt;
            context.scheduler.onMain([self, completion, error, held, owner = snapshot.uid,
                                      stamp = snapshot.internalStamp()] {
                if (self) {
                    // The live store carries the time of its last save too, so the
                    // backup that this save uploads later is never restored over newer
                    // saves on this device. A held user stays at time 0 until their backup
                    // has been checked.
                    if (!error && !held) {
                        self->setInternalStamp(stamp);
                    }
                    Settings& settings = self->context_.settings;
                    // The owner is recorded only by the first successful save that finds none. A
                    // signed-out save records an empty owner, which `changeUser` later reads as
                    // lists made while signed out.
                    if (!error && !settings.contains(ownerKey)) {
                        settings.setValue(ownerKey, owner.value_or(QString()));
                        settings.sync();
                    }
                    // Busy clears only after the new stamp is set, so a queued write started by
                    // this call takes that stamp as the state it replaces.
                    self->setIsDownloading(false);
                }
                if (completion) {
                    completion(error);
                }
            });
        });
    });
}

void MealPlan::loadLocalData(LoadCompletion completion) {
    // Busy is set before the read, so saves requested during the load queue behind it.
    setIsDownloading(true);
    QPointer<MealPlan> self(this);
    StoreContext context = context_;
    context.scheduler.inBackground([self, context, completion = std::move(completion)] {
        MealPlanSnapshot fresh = context.files.readAll(context.scheduler.nowSeconds());
        context.scheduler.onMain([self, completion, fresh = std::move(fresh)]() mutable {
            if (!self) {
                return;
            }
            self->context_.sync.identifyItems(*self, fresh);
            // Without sync the rows keep the ids of the rows they equal.
            if (fresh.shoppingIds.size() != fresh.shoppingList.size()) {
                fresh.shoppingIds = ItemIds::follow(self->lists_.shoppingList,
                                                    self->lists_.shoppingIds, fresh.shoppingList);
            }
            if (fresh.fridgeIds.size() != fresh.fridgeList.size()) {
                fresh.fridgeIds = ItemIds::follow(self->lists_.fridgeList, self->lists_.fridgeIds,
                                                  fresh.fridgeList);
            }
            // The loaded state goes on the undo stack before `completion` runs, so an undo can
            // step back over the load.
            self->pushUndoState(fresh);
            if (completion) {
                completion(fresh);
            }
            // Clearing busy here may start a write for saves queued during the load.
            self->setIsDownloading(false);
            const auto stamp = LocalFiles::savedStamp(self->context_.settings);
            // A held user keeps time 0 and never takes over the stamp stored for another owner.
            if (stamp && !self->awaitingFirstBackupCheck_) {
                self->setInternalStamp(*stamp);
            }
            self->watchBackupTimestamp();
        });
    });
}

void MealPlan::undo() {
    auto& items = mealPlanStack_.items;
    // The top entry is the current state, so at least one older entry is needed to go back.
    if (items.size() < 2) {
        return;
    }
    const MealPlanSnapshot after = items.takeFirst();
    // Only this step is taken back: changes that arrived from other phones since stay.
    const MealPlanSnapshot restored = undoStep(makeSnapshot(), after, items.first());
    Q_EMIT mealPlanStackChanged();
    takeOverMergedLists(restored);
    // These are set here because `takeOverMergedLists` skips the mappings.
    setSectionMapping(restored.sectionMapping);
    setImageMapping(restored.imageMapping);
    setImageSyncMapping(restored.imageSyncMapping);
    // `save` shares the undo with connected users, not just the files.
    save(standardCompletion());
}

namespace {
// Compares the ten lists and ignores ids, uid and connections, so a change that only moves ids
// makes no undo step.
bool sameLists(const MealPlanSnapshot& a, const MealPlanSnapshot& b) {
    return a.oldShoppingList == b.oldShoppingList && a.shoppingList == b.shoppingList &&
           a.fridgeList == b.fridgeList && a.stores == b.stores &&
           a.shoppingSections == b.shoppingSections && a.fridgeSections == b.fridgeSections &&
           a.shoppingSuggestions == b.shoppingSuggestions && a.sectionMapping == b.sectionMapping &&
           a.imageMapping == b.imageMapping && a.imageSyncMapping == b.imageSyncMapping;
}
} // namespace

MealPlan::UserChange::UserChange(MealPlan& store) : store_(store) {
    // Only the outermost change takes the before state; nested ones only raise the count.
    if (store_.openUserChanges_++ == 0) {
        before_ = store_.makeSnapshot();
    }
}

MealPlan::UserChange::~UserChange() {
    // Only the outermost change, when it ends, records a step, comparing with the state from
    // before the first nested change opened.
    if (--store_.openUserChanges_ == 0) {
        store_.recordUserChange(before_);
    }
}

void MealPlan::recordUserChange(const MealPlanSnapshot& before) {
    const MealPlanSnapshot after = makeSnapshot();
    if (sameLists(before, after)) {
        return; // nothing changed (the row was gone, the name was empty): no step
    }
    // The top of the stack stands for the current state; when it does not (no load yet), the
    // state before this change goes there first, so that this change can be undone.
    if (mealPlanStack_.items.isEmpty() || !sameLists(mealPlanStack_.items.first(), before)) {
        pushUndoState(before);
    }
    pushUndoState(after);
    Q_EMIT userChangeRecorded();
}

void MealPlan::pushUndoState(const MealPlanSnapshot& state) {
    auto& items = mealPlanStack_.items;
    // The newest state is at the front, where `undo` takes from; trimming drops the oldest from
    // the back.
    items.prepend(state);
    while (items.size() > undoLimit) {
        items.removeLast();
    }
    Q_EMIT mealPlanStackChanged();
}

MealPlan::SaveCompletion MealPlan::standardCompletion() {
    QPointer<MealPlan> self(this);
    return [self](const std::optional<Failure>& error) {
        // Nothing is emitted on success, or once the store is gone.
        if (error && self) {
            Q_EMIT self->saveFailed(error->message);
        }
    };
}

void MealPlan::uploadBackup() {
    uploadBackup(std::function<void()>());
}

void MealPlan::uploadBackup(std::function<void()> written) {
    // A held user uploads nothing, but `written` still runs at once, so callers are not left
    // waiting.
    if (awaitingFirstBackupCheck_) {
        if (written) {
            written();
        }
        return;
    }
    context_.sync.uploadBackup(*this, std::move(written));
}

void MealPlan::changeUser(const std::optional<QString>& uid, const std::optional<QString>& email) {
    // The same user (or signed out again) only updates the email; watchers, flags and lists stay.
    if (uid == uid_) {
        if (email != email_) {
            setEmail(email);
        }
        return;
    }
    // Any real switch ends the old watchers and clears every per-user flag before the new user is
    // set.
    context_.sync.stopWatching();
    connectionsKnown_ = false;
    awaitingFirstBackupCheck_ = false;
    keepsSignedOutLists_ = false;
    setUid(uid);
    setEmail(email);
    // Signing out keeps the lists and the owner setting, and leaves the store unheld.
    if (!uid) {
        return; // the lists stay on the phone and keep their owner
    }
    Settings& settings = context_.settings;
    // Lists saved before owners were recorded belong to whoever is signed in.
    if (!settings.contains(ownerKey)) {
        settings.setValue(ownerKey, *uid);
        settings.sync();
    }
    const QString owner = settings.value(ownerKey).toString();
    if (owner == *uid) {
        // The owner resumes from the stamp of the last save, or from time 0 when none was stored.
        setInternalStamp(LocalFiles::savedStamp(settings).value_or(StateStamp{}));
        return;
    }
    // Another user's lists, or lists made while signed out: any backup of this user is newer.
    keepsSignedOutLists_ = owner.isEmpty();
    // From here on `recordForSync`, `writeFiles` stamps and `uploadBackup` do nothing for this
    // user until `becomeOwner` runs.
    awaitingFirstBackupCheck_ = true;
    setInternalStamp({});
    setConnections({});
    setConnectionMailMapping({});
    // The previous user's undo history is dropped, so `undo` cannot bring back their lists.
    mealPlanStack_.items.clear();
    Q_EMIT mealPlanStackChanged();
}

void MealPlan::becomeOwner() {
    // Ends the hold and records the current uid as owner of the local lists, so later sign-ins of
    // this user skip the hold.
    awaitingFirstBackupCheck_ = false;
    keepsSignedOutLists_ = false;
    context_.settings.setValue(ownerKey, uidText());
    context_.settings.sync();
}

void MealPlan::adoptLocalLists() {
    if (!awaitingFirstBackupCheck_) {
        return;
    }
    // Only another user's lists give way to the defaults; signed-out lists are kept as they are.
    if (!keepsSignedOutLists_) {
        takeOverLists(context_.files.defaults());
    }
    // `becomeOwner` comes before `saveLocally` so that the save is recorded for sync and
    // `writeFiles` runs unheld.
    becomeOwner();
    // The first save of the user's lists also makes their first backup.
    saveLocally();
}

void MealPlan::takeOverRestoredLists(const MealPlanSnapshot& restored) {
    if (!awaitingFirstBackupCheck_) {
        takeOverLists(restored);
        return;
    }
    MealPlanSnapshot merged = restored;
    qsizetype appended = 0;
    if (keepsSignedOutLists_) {
        // Rows are the same item when name, store and section agree.
        const auto sameItem = [](const QStringList& a, const QStringList& b) {
            // `QStringList::value` gives an empty string past the end, so short rows compare as
            // empty in the missing columns. Column 2 is ignored: `["Milk","A","x","Dairy"]` equals
            // `["Milk","A","y","Dairy"]`.
            return a.value(0) == b.value(0) && a.value(1) == b.value(1) && a.value(3) == b.value(3);
        };
        // Only shopping rows are merged. Local rows not in the backup are appended after the
        // restored rows, in their local order.
        for (const QStringList& row : std::as_const(lists_.shoppingList)) {
            const bool known = std::any_of(merged.shoppingList.cbegin(), merged.shoppingList.cend(),
                                           [&](const QStringList& r) { return sameItem(r, row); });
            if (!known) {
                merged.shoppingList.append(row);
                ++appended;
            }
        }
    }
    becomeOwner();
    takeOverLists(merged);
    // A save follows only when rows were added, since only then do the lists differ from the
    // restored backup.
    if (appended > 0) {
        save(standardCompletion());
    }
}

void MealPlan::watchBackupTimestamp() {
    // These calls pass the store itself to the sync layer, which does the work.
    context_.sync.watchBackupTimestamp(*this);
}

void MealPlan::watchConnections(
    std::function<void(const QString& uid, const QString& email)> onPending) {
    context_.sync.watchConnections(*this, std::move(onPending));
}

void MealPlan::sendListsTo(const QString& recipient) {
    context_.sync.sendListsTo(*this, recipient);
}

void MealPlan::mergeWaitingListsOf(const QString& requester) {
    context_.sync.mergeWaitingListsOf(*this, requester);
}
