#include "sync/BackupSync.h"

#include "platform/Delays.h"
#include "platform/Documents.h"
#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(backupLog, "kestrova.backup")

namespace {

// A backup older than this is uploaded at once instead of 180 s later.
constexpr qint64 oneDay = 86400;

// The list children of the backup record and the files they restore, in writing order.
struct ListChild {
    const char* key;
    LocalFiles::File file;
};
constexpr ListChild listChildren[] = {
    {"oldShoppingItems", LocalFiles::OldShoppingList},
    {"shoppingItems", LocalFiles::ShoppingList},
    {"fridgeItems", LocalFiles::FridgeItems},
    {"stores", LocalFiles::Stores},
    {"shoppingSections", LocalFiles::ShoppingSections},
    {"fridgeSections", LocalFiles::FridgeSections},
    {"shoppingItemSuggestions", LocalFiles::ShoppingSuggestions},
};

QString backupPath(const QString& uid) {
    return QStringLiteral("backups/") + uid;
}

const QString millisKey = QStringLiteral("timestampMillis");

std::optional<qint64> integerOf(const QVariant& value) {
    return DatabaseSnapshot{value.isValid(), value}.integer();
}

} // namespace

BackupSync::BackupSync(Scheduler& scheduler, RealtimeDatabase& database, LocalFiles& files,
                       Settings& settings)
    : scheduler_(scheduler)
    , database_(database)
    , files_(files)
    , settings_(settings) {}

const QStringList& BackupSync::childOrder() {
    static const QStringList order = [] {
        QStringList keys;
        for (const ListChild& child : listChildren) {
            keys << QString::fromLatin1(child.key);
        }
        return keys << millisKey << QStringLiteral("shoppingTimestamp")
                    << QStringLiteral("timestamp");
    }();
    return order;
}

void BackupSync::scheduleAfterSave(MealPlanSnapshot& written) {
    if (!written.uid || written.backupScheduled) {
        return;
    }
    written.backupScheduled = true;
    if (written.dbTimestamp != -1 && written.dbTimestamp < written.internalTimestamp - oneDay) {
        scheduler_.inBackground([this, state = written] { uploadBackup(state); });
        return;
    }
    scheduler_.inBackgroundAfter(Delays::deferredBackup,
                                 [this, state = written] { uploadBackup(state); });
}

void BackupSync::uploadBackup(const MealPlanSnapshot& state, std::function<void()> written) {
    const auto finish = [written = std::move(written)] {
        if (written) {
            written();
        }
    };
    if (!state.uid || state.internalTimestamp == 0 || state.internalTimestamp < state.dbTimestamp) {
        finish();
        return;
    }
    // A late upload (a phone that slept through its 180 s) must not bury a newer backup.
    readBackupStamp(*state.uid, [this, state, finish](const std::optional<StateStamp>& backup) {
        // Without an answer nothing tells whether the backup is newer, and writing blindly could
        // bury another phone's newer one; dropping the upload would leave the user's other
        // phones without this state.
        if (!backup && live_ && isSignedIn(*state.uid)) {
            uploadOwed_ = true;
        }
        // The user signed out or changed meanwhile, or the watcher restores a newer backup.
        if (!backup || !isSignedIn(*state.uid) || state.internalStamp() < *backup) {
            finish();
            return;
        }
        writeBackup(state);
        // Requests reach the server in order: once this read is answered, so are the writes.
        database_.readOnce(
            backupPath(*state.uid) + QStringLiteral("/timestamp"),
            [finish](const std::optional<QString>&, const DatabaseSnapshot&) { finish(); });
    });
}

void BackupSync::readBackupStamp(const QString& uid,
                                 std::function<void(std::optional<StateStamp>)> then) {
    const QString node = backupPath(uid) + u'/';
    database_.readOnce(node + QStringLiteral("timestamp"), [this, node, then](
                                                               const std::optional<QString>& error,
                                                               const DatabaseSnapshot& seconds) {
        if (error) {
            qCWarning(backupLog) << "backup check failed:" << *error;
            then(std::nullopt);
            return;
        }
        database_.readOnce(node + millisKey, [seconds, then](const std::optional<QString>& failed,
                                                             const DatabaseSnapshot& millis) {
            if (failed) {
                qCWarning(backupLog) << "backup check failed:" << *failed;
                then(std::nullopt);
                return;
            }
            then(StateStamp{seconds.integer().value_or(0), millis.integer().value_or(0)});
        });
    });
}

void BackupSync::writeBackup(const MealPlanSnapshot& state) {
    const QString node = backupPath(*state.uid) + u'/';
    for (const ListChild& child : listChildren) {
        database_.setValue(node + QString::fromLatin1(child.key), files_.encode(state, child.file));
    }
    database_.setValue(node + millisKey, state.internalStamp().order());
    database_.setValue(node + QStringLiteral("shoppingTimestamp"), state.internalTimestamp);
    database_.setValue(node + QStringLiteral("timestamp"), state.internalTimestamp);
}

bool BackupSync::isSignedIn(const QString& uid) const {
    // Without a live store (the CLI's one-shot upload) the state's own user is the signed-in one.
    return !live_ || live_->uid() == uid;
}

void BackupSync::stopWatching() {
    uploadOwed_ = false;
    if (!watchedPath_.isEmpty()) {
        database_.removeAllWatchers(watchedPath_);
        watchedPath_.clear();
    }
}

void BackupSync::watchBackupTimestamp(MealPlan& live) {
    live_ = &live;
    stopWatching();
    if (!live.uid()) {
        return;
    }
    const QString uid = *live.uid();
    watchedPath_ = backupPath(uid) + QStringLiteral("/timestamp");
    database_.watch(watchedPath_, [this, uid](const DatabaseSnapshot& snapshot) {
        onBackupTimestampChanged(uid, snapshot);
    });
}

void BackupSync::onBackupTimestampChanged(const QString& uid, const DatabaseSnapshot& snapshot) {
    if (!live_ || live_->uid() != uid) {
        return;
    }
    const std::optional<qint64> timestamp = snapshot.integer();
    if (snapshot.exists && !timestamp) {
        qCWarning(backupLog) << "ignoring a backup timestamp that is not an integer";
        return;
    }
    live_->dbTimestamp = timestamp.value_or(0);
    if (uploadOwed_) {
        // The server answers again. The check before the upload decides as always.
        uploadOwed_ = false;
        live_->uploadBackup();
    }
    if (live_->internalTimestamp < live_->dbTimestamp) {
        fetchBackup(uid);
    } else if (live_->internalTimestamp == live_->dbTimestamp && live_->dbTimestamp != 0) {
        // An upload of the same second: newer when its milliseconds are (another phone of the
        // user saved within the second after this one did).
        readBackupStamp(uid, [this, uid](const std::optional<StateStamp>& backup) {
            if (live_ && live_->uid() == uid && backup && live_->internalStamp() < *backup) {
                fetchBackup(uid);
            } else {
                adoptLocalLists(uid);
            }
        });
    } else if (live_->awaitingFirstBackupCheck()) {
        adoptLocalLists(uid);
    }
}

void BackupSync::adoptLocalLists(const QString& uid) {
    if (live_ && live_->uid() == uid && live_->awaitingFirstBackupCheck()) {
        live_->adoptLocalLists();
    }
}

void BackupSync::fetchBackup(const QString& uid) {
    database_.readOnce(backupPath(uid), [this, uid](const std::optional<QString>& error,
                                                    const DatabaseSnapshot& snapshot) {
        if (error) {
            qCWarning(backupLog) << "reading the backup failed:" << *error;
            return;
        }
        if (!snapshot.exists) {
            adoptLocalLists(uid);
            return;
        }
        const QVariantMap backup = snapshot.map();
        const std::optional<qint64> timestamp =
            integerOf(backup.value(QStringLiteral("timestamp")));
        const QVariant millis = backup.value(millisKey);
        bool wellFormed = timestamp.has_value() && (!millis.isValid() || integerOf(millis));
        for (const ListChild& child : listChildren) {
            const QVariant value = backup.value(QString::fromLatin1(child.key));
            wellFormed = wellFormed && (!value.isValid() || value.typeId() == QMetaType::QString);
        }
        if (!wellFormed) {
            qCWarning(backupLog) << "ignoring a backup whose values are not what the app writes";
            adoptLocalLists(uid);
            return;
        }
        const StateStamp stamp{*timestamp, integerOf(millis).value_or(0)};
        restoreBackupValues(uid, backup, StateStamp::fromMillis(stamp.order()), 0);
    });
}

void BackupSync::restoreBackupValues(const QString& uid, const QVariantMap& backup,
                                     StateStamp stamp, int attempt) {
    MealPlan* live = live_;
    if (!live || live->uid() != uid) {
        return;
    }
    if (live->isDownloading()) {
        if (attempt != Delays::maxBusyRetries) {
            scheduler_.onMainAfter(Delays::busyRetry, [this, uid, backup, stamp, attempt] {
                restoreBackupValues(uid, backup, stamp, attempt + 1);
            });
        }
        return;
    }
    // A save made while the store was busy may be newer than this backup by now.
    if (!(live->internalStamp() < stamp)) {
        return;
    }
    live->setIsDownloading(true);
    QStringList texts;
    for (const ListChild& child : listChildren) {
        texts << backup.value(QString::fromLatin1(child.key)).toString();
    }
    scheduler_.inBackground([this, texts, stamp, store = QPointer(live)] {
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString name = LocalFiles::fileName(listChildren[i].file);
            if (const auto error = files_.documents().writeText(name, texts[i])) {
                qCWarning(backupLog) << "restoring" << name << "failed:" << *error;
                scheduler_.onMain([store] {
                    if (store) {
                        store->setIsDownloading(false);
                    }
                });
                return;
            }
        }
        scheduler_.onMain([this, stamp, store] {
            if (!store) {
                return;
            }
            // The restore's time is recorded only once its lists are in the store, so a restore
            // that never finished is tried again.
            store->loadLocalData([this, stamp, store](const MealPlanSnapshot& loaded) {
                LocalFiles::storeStamp(settings_, stamp);
                store->setInternalStamp(stamp);
                store->setIsDownloading(false);
                store->takeOverRestoredLists(loaded);
            });
        });
    });
}
