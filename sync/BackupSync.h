#pragma once

#include "platform/RealtimeDatabase.h"
#include "store/BackupPart.h"
#include "store/MealPlanSnapshot.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class LocalFiles;
class LocalReplica;
class MealPlan;
class Scheduler;
class Settings;

// The signed-in user's backup under "backups"/uid: the nine children a phone that knows only
// them reads, and "sync", the whole replica. The backup is merged, never restored over: an
// upload reads the backup with its version, merges it into this phone's replica, and writes the
// merged record only while the version is unchanged (else it starts again). The watcher of
// "timestamp" fetches and merges every new backup. An upload follows 180 s after a change;
// owed uploads survive a restart.
class BackupSync {
public:
    // The user whose upload is owed.
    static inline const QString owedKey = QStringLiteral("backupOwedUser");

    BackupSync(Scheduler& scheduler, RealtimeDatabase& database, LocalFiles& files,
               Settings& settings, LocalReplica& replica);
    ~BackupSync();

    // Runs when a merged backup changed the replica, on the main thread.
    std::function<void()> onReplicaChanged;

    // After a change of the replica: the backup follows 180 s later.
    void scheduleUpload(MealPlan& live);
    // Uploads now. `written` runs once the backup holds this phone's lists, or when it cannot
    // (nobody signed in, no answer: the upload stays owed).
    void uploadBackup(MealPlan& live, std::function<void()> written = {});
    void watchBackupTimestamp(MealPlan& live);
    void stopWatching();
    bool hasOwedUpload() const;
    // Keeps `part` in the backup as a child of its own, beside the lists.
    void addPart(BackupPart& part) { parts_ << &part; }

    // The children in the order of the record: the seven lists, "timestampMillis",
    // "shoppingTimestamp", "timestamp" and "sync".
    static const QStringList& childOrder();

private:
    void upload(const QString& uid, int attempt);
    void finishUpload(bool written);
    void fetchAndMerge(const QString& uid);
    // Merges a backup value into the replica; returns whether the replica changed.
    bool mergeBackup(const QString& uid, const QVariantMap& backup);
    QVariantMap record(const QString& uid, qint64 previousTimestamp) const;
    // Merges the parts a backup holds into this phone's; true when the backup lacks something
    // of this phone's parts (an upload should follow).
    bool mergeParts(const QVariantMap& backup);
    void adoptLocalLists(const QString& uid);
    bool isSignedIn(const QString& uid) const;

    Scheduler& scheduler_;
    RealtimeDatabase& database_;
    LocalFiles& files_;
    Settings& settings_;
    LocalReplica& replica_;
    QPointer<MealPlan> live_;
    QString watchedPath_;
    std::optional<qint64> lastSeenTimestamp_;
    bool scheduled_ = false;
    bool uploading_ = false;
    bool uploadAgain_ = false;
    bool answered_ = false;      // the watcher has answered since it started
    bool retryOnAnswer_ = false; // a check found no server: its next answer tries again
    QList<std::function<void()>> written_;
    QList<BackupPart*> parts_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
