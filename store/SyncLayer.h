#pragma once

#include <QString>

#include <functional>

class MealPlan;
struct MealPlanSnapshot;

// What the store hands to cloud sync: the backup after a save, the change messages to connected
// users, and the watchers of the live store. The store owns this interface and knows sync only
// through it; sync/ implements it. Signed out, every step does nothing.
class SyncLayer {
public:
    using PendingRequest = std::function<void(const QString& uid, const QString& email)>;

    virtual ~SyncLayer() = default;

    // Runs on the background queue right after a save wrote `written` and stamped its time.
    virtual void scheduleBackup(MealPlanSnapshot& written) = 0;
    // Runs on the background queue after a save that shares its changes.
    virtual void broadcastChanges(const MealPlanSnapshot& written) = 0;
    // `written` runs once the upload has reached the backend, or at once when there is nothing to
    // upload.
    virtual void uploadBackup(const MealPlanSnapshot& state, std::function<void()> written) = 0;
    virtual void watchBackupTimestamp(MealPlan& live) = 0;
    virtual void watchConnections(MealPlan& live, PendingRequest onPendingRequest) = 0;
    // Sends the live store's lists to one user as change messages.
    virtual void sendListsTo(MealPlan& live, const QString& recipient) = 0;
    // On approving `requester`'s request: its lists that wait for the answer are joined into the
    // live store's, which are saved, shared and sent to the requester.
    virtual void mergeWaitingListsOf(MealPlan& live, const QString& requester) = 0;
    // Removes every watcher of the user the store had (the user signed out or changed).
    virtual void stopWatching() = 0;
};
