#pragma once

#include "platform/RealtimeDatabase.h"
#include "store/MealPlanSnapshot.h"

#include <QPointer>
#include <QVariantMap>

class LocalFiles;
class MealPlan;
class Scheduler;
class Settings;

// The signed-in user's backup under "backups"/uid: uploaded 180 s after each save, watched
// through its "timestamp", and restored into the local files when it is newer than the local
// state. Beside the whole seconds of "timestamp" the record keeps the milliseconds of the same
// moment ("timestampMillis"), so two uploads within one second are ordered too.
class BackupSync {
public:
    BackupSync(Scheduler& scheduler, RealtimeDatabase& database, LocalFiles& files,
               Settings& settings);

    // On the background queue, right after a save wrote `written` and stamped its time.
    void scheduleAfterSave(MealPlanSnapshot& written);
    // Writes the children of the backup record, unless nobody is signed in, the state has no
    // time yet or is older than the backup as last seen, or the backup has become newer since
    // (another device of the user uploaded meanwhile). `written` runs once the server has the
    // upload, or when nothing was uploaded.
    void uploadBackup(const MealPlanSnapshot& state, std::function<void()> written = {});
    // Watches "backups"/uid/"timestamp" for the live store (one watcher on the node).
    void watchBackupTimestamp(MealPlan& live);
    void stopWatching();
    // An upload whose check could not reach the server waits for the watcher's next answer,
    // then uploads the live store's state (at least as new as the one that could not go).
    bool hasOwedUpload() const { return uploadOwed_; }

    // The children in the order they are written: the seven lists, "timestampMillis",
    // "shoppingTimestamp" and "timestamp" last, so a watcher of "timestamp" finds all in place.
    static const QStringList& childOrder();

private:
    void writeBackup(const MealPlanSnapshot& state);
    void onBackupTimestampChanged(const QString& uid, const DatabaseSnapshot& snapshot);
    // Reads the backup's time, its seconds and their milliseconds; nothing when a read failed.
    void readBackupStamp(const QString& uid, std::function<void(std::optional<StateStamp>)> then);
    void fetchBackup(const QString& uid);
    // A user new to this phone has no usable backup: the store decides what the lists become.
    void adoptLocalLists(const QString& uid);
    void restoreBackupValues(const QString& uid, const QVariantMap& backup, StateStamp stamp,
                             int attempt);
    bool isSignedIn(const QString& uid) const;

    Scheduler& scheduler_;
    RealtimeDatabase& database_;
    LocalFiles& files_;
    Settings& settings_;
    QPointer<MealPlan> live_;
    QString watchedPath_;
    bool uploadOwed_ = false;
};
