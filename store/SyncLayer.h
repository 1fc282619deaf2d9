#pragma once

#include <QString>

#include <functional>

class BackupPart;
class MealPlan;
struct MealPlanSnapshot;

// What the store hands to cloud sync: its changes as they are saved, the lists it loads, the
// backup, and the watchers of the live store. The store owns this interface and knows sync only
// through it; sync/ implements it. Signed out, every step does nothing.
class SyncLayer {
public:
    using PendingRequest = std::function<void(const QString& uid, const QString& email)>;

    virtual ~SyncLayer() = default;

    // On the main thread, as a save of `live` takes its snapshot `state`: sync records the
    // user's changes and, when `share`, sends them to connected users; the backup follows. Ids
    // in `state` may be renewed (an item brought back by undo is a new item); the store takes
    // them over.
    virtual void recordSave(MealPlan& live, MealPlanSnapshot& state, bool share) = 0;
    // On the main thread after the files were read for `live`: the rows get the ids sync knows
    // them by, and lists sync knows newer than the files replace theirs.
    virtual void identifyItems(MealPlan& live, MealPlanSnapshot& loaded) = 0;
    // `written` runs once the upload has reached the backend, or at once when there is nothing to
    // upload or it cannot (it stays owed).
    virtual void uploadBackup(MealPlan& live, std::function<void()> written) = 0;
    virtual void watchBackupTimestamp(MealPlan& live) = 0;
    virtual void watchConnections(MealPlan& live, PendingRequest onPendingRequest) = 0;
    // Sends the live store's lists to one user as change messages.
    virtual void sendListsTo(MealPlan& live, const QString& recipient) = 0;
    // On approving `requester`'s request: its lists that wait for the answer are merged into the
    // live store's, and the requester gets the live store's lists.
    virtual void mergeWaitingListsOf(MealPlan& live, const QString& requester) = 0;
    // Removes every watcher of the user the store had (the user signed out or changed).
    virtual void stopWatching() = 0;
    // How many writes of `uid` still wait for the server (they are kept for that user).
    virtual qsizetype unsentWrites(const QString& uid) const = 0;
    // Keeps `part` in the backup beside the lists (it outlives this layer); without a backup,
    // nothing.
    virtual void addBackupPart(BackupPart& part) { (void)part; }
};
