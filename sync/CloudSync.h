#pragma once

#include "store/SyncLayer.h"
#include "sync/BackupSync.h"
#include "sync/ConnectionWatcher.h"
#include "sync/LocalReplica.h"
#include "sync/MessageSync.h"
#include "sync/Outbox.h"

#include <QPointer>

class LocalFiles;
class Settings;

// Sync through the backend for a signed-in user: this phone's replica of the lists, the outbox
// of unacknowledged writes, the backup, the change messages to and from connected users, and the
// watcher of the user's connections. Whatever arrives is merged into the replica and handed to
// the store in memory; the files are written behind.
class CloudSync final : public SyncLayer {
public:
    // `wallClock` stamps the changes and messages, `retryClock` times the outbox's pauses
    // between attempts; by default both are the scheduler's clock.
    CloudSync(Scheduler& scheduler, RealtimeDatabase& database, LocalFiles& files,
              Settings& settings, const Scheduler* wallClock = nullptr,
              Scheduler* retryClock = nullptr);

    void recordSave(MealPlan& live, MealPlanSnapshot& state, bool share) override;
    void identifyItems(MealPlan& live, MealPlanSnapshot& loaded) override;
    void uploadBackup(MealPlan& live, std::function<void()> written) override;
    void watchBackupTimestamp(MealPlan& live) override;
    void watchConnections(MealPlan& live, PendingRequest onPendingRequest) override;
    void sendListsTo(MealPlan& live, const QString& recipient) override;
    void mergeWaitingListsOf(MealPlan& live, const QString& requester) override;
    void stopWatching() override;
    qsizetype unsentWrites(const QString& uid) const override;
    void addBackupPart(BackupPart& part) override;

    MessageSync& messages() { return messages_; }
    BackupSync& backup() { return backup_; }
    Outbox& outbox() { return outbox_; }
    LocalReplica& replica() { return replica_; }

private:
    // The replica and the outbox of `live`'s user.
    void open(MealPlan& live);
    // The replica changed by a merge: the store takes its lists at once, the files follow.
    void handOverMerged();

    Scheduler& scheduler_;
    Settings& settings_;
    LocalReplica replica_;
    Outbox outbox_;
    BackupSync backup_;
    MessageSync messages_;
    ConnectionWatcher connections_;
    QPointer<MealPlan> live_;
};
