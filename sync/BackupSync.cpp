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
        return keys << QStringLiteral("shoppingTimestamp") << QStringLiteral("timestamp");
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
    const QString uid = *state.uid;
    const QString timestampPath = backupPath(uid) + QStringLiteral("/timestamp");
    database_.readOnce(timestampPath, [this, state, timestampPath,
                                       finish](const std::optional<QString>& error,
                                               const DatabaseSnapshot& current) {
        if (error) {
            qCWarning(backupLog) << "backup check failed:" << *error;
            finish();
            return;
        }
        // The user signed out or changed meanwhile, or the watcher restores a newer backup.
        if (!isSignedIn(*state.uid) || current.integer().value_or(0) > state.internalTimestamp) {
            finish();
            return;
        }
        writeBackup(state);
        // Requests reach the server in order: once this read is answered, so are the writes.
        database_.readOnce(timestampPath, [finish](const std::optional<QString>&,
                                                   const DatabaseSnapshot&) { finish(); });
    });
}

void BackupSync::writeBackup(const MealPlanSnapshot& state) {
    const QString node = backupPath(*state.uid) + u'/';
    for (const ListChild& child : listChildren) {
        database_.setValue(node + QString::fromLatin1(child.key), files_.encode(state, child.file));
    }
    database_.setValue(node + QStringLiteral("shoppingTimestamp"), state.internalTimestamp);
    database_.setValue(node + QStringLiteral("timestamp"), state.internalTimestamp);
}

bool BackupSync::isSignedIn(const QString& uid) const {
    // Without a live store (the CLI's one-shot upload) the state's own user is the signed-in one.
    return !live_ || live_->uid() == uid;
}

void BackupSync::stopWatching() {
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
    if (live_->internalTimestamp < live_->dbTimestamp) {
        fetchBackup(uid);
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
        bool wellFormed = timestamp.has_value();
        for (const ListChild& child : listChildren) {
            const QVariant value = backup.value(QString::fromLatin1(child.key));
            wellFormed = wellFormed && (!value.isValid() || value.typeId() == QMetaType::QString);
        }
        if (!wellFormed) {
            qCWarning(backupLog) << "ignoring a backup whose values are not what the app writes";
            adoptLocalLists(uid);
            return;
        }
        restoreBackupValues(uid, backup, *timestamp, 0);
    });
}

void BackupSync::restoreBackupValues(const QString& uid, const QVariantMap& backup,
                                     qint64 timestamp, int attempt) {
    MealPlan* live = live_;
    if (!live || live->uid() != uid) {
        return;
    }
    if (live->isDownloading()) {
        if (attempt != Delays::maxBusyRetries) {
            scheduler_.onMainAfter(Delays::busyRetry, [this, uid, backup, timestamp, attempt] {
                restoreBackupValues(uid, backup, timestamp, attempt + 1);
            });
        }
        return;
    }
    // A save made while the store was busy may be newer than this backup by now.
    if (live->internalTimestamp >= timestamp) {
        return;
    }
    live->setIsDownloading(true);
    QStringList texts;
    for (const ListChild& child : listChildren) {
        texts << backup.value(QString::fromLatin1(child.key)).toString();
    }
    scheduler_.inBackground([this, texts, timestamp, store = QPointer(live)] {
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
        scheduler_.onMain([this, timestamp, store] {
            if (!store) {
                return;
            }
            // The restore's time is recorded only once its lists are in the store, so a restore
            // that never finished is tried again.
            store->loadLocalData([this, timestamp, store](const MealPlanSnapshot& loaded) {
                settings_.setValue(LocalFiles::timestampKey, timestamp);
                store->internalTimestamp = timestamp;
                store->setIsDownloading(false);
                store->takeOverRestoredLists(loaded);
            });
        });
    });
}
