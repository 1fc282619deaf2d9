#include "sync/MessageSync.h"

#include "platform/Delays.h"
#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "sync/BackupSync.h"
#include "sync/ChangePayloads.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(messageLog, "kestrova.messages")

using namespace ChangePayloads;

namespace {

const QString approved = QStringLiteral("approved");
const QString requested = QStringLiteral("requested");
const QString pending = QStringLiteral("pending");
const QString disapproved = QStringLiteral("disapproved");

QString messagesPath(const QString& uid) {
    return QStringLiteral("messages/") + uid;
}

std::optional<qint64> integerOf(const QVariant& value) {
    return DatabaseSnapshot{value.isValid(), value}.integer();
}

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// A message record as the app writes it, or nothing when it is not one.
std::optional<std::pair<qint64, MessageSync::Message>> readRecord(const QString& key,
                                                                  const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap record = value.toMap();
    const std::optional<qint64> timestamp = integerOf(record.value(QStringLiteral("timestamp")));
    const QVariant sender = record.value(QStringLiteral("user_from"));
    const QVariant type = record.value(QStringLiteral("type"));
    const QVariant message = record.value(QStringLiteral("message"));
    if (!timestamp || !isText(sender) || sender.toString().isEmpty() || !isText(type) ||
        type.toString().isEmpty()) {
        return std::nullopt;
    }
    const QString payload = isText(message) ? message.toString() : QString();
    if (payload.size() > MessageSync::maxPayloadSize) {
        return std::nullopt;
    }
    return std::pair{*timestamp,
                     MessageSync::Message{key, sender.toString(), type.toString(), payload}};
}

void pulseShoppingUpdated(Scheduler& clock, MealPlan& live) {
    live.setShoppingUpdated(true);
    clock.onMainAfter(Delays::shoppingUpdatedPulse, [store = QPointer(&live)] {
        if (store) {
            store->setShoppingUpdated(false);
        }
    });
}

} // namespace

MessageSync::MessageSync(Scheduler& clock, const Scheduler& wallClock, RealtimeDatabase& database,
                         LocalFiles& files, Settings& settings, BackupSync& backup)
    : clock_(clock)
    , wallClock_(wallClock)
    , database_(database)
    , files_(files)
    , settings_(settings)
    , backup_(backup)
    , mark_(settings.integer(markKey).value_or(0)) {}

void MessageSync::raiseMark(qint64 timestamp) {
    qint64 current = mark_.load();
    while (timestamp > current && !mark_.compare_exchange_weak(current, timestamp)) {
    }
    if (timestamp > current) {
        settings_.setValue(markKey, timestamp);
    }
}

void MessageSync::useMarkOf(const QString& uid) {
    if (settings_.value(markUserKey).toString() == uid) {
        return;
    }
    mark_ = 0;
    settings_.setValue(markUserKey, uid);
    settings_.setValue(markKey, 0);
    settings_.setValue(unsharedKey, 0);
}

bool MessageSync::isCurrentUser(const QString& uid) const {
    return live_ && live_->uid() == uid;
}

void MessageSync::writeMessages(const QStringList& payloads, const QString& sender,
                                const QStringList& recipients, qint64 stamp) {
    raiseMark(stamp);
    for (const QString& payload : payloads) {
        for (const QString& recipient : recipients) {
            database_.setValue(messagesPath(recipient) + u'/' + database_.newKey(),
                               QVariantMap{{QStringLiteral("message"), payload},
                                           {QStringLiteral("timestamp"), stamp},
                                           {QStringLiteral("type"), messageType},
                                           {QStringLiteral("user_from"), sender}});
        }
    }
}

void MessageSync::broadcastChanges(const MealPlanSnapshot& written) {
    if (!written.uid) {
        return;
    }
    useMarkOf(*written.uid);
    if (!written.connectionsKnown) {
        // Whom to tell is not known yet (the server has not answered since the start): the lists
        // go out, stamped with this save's time, once the connections watcher has reported. The
        // setting keeps them owed across a restart.
        const qint64 savedAt = wallClock_.nowMillis();
        raiseMark(savedAt);
        settings_.setValue(unsharedKey, savedAt);
        clock_.onMain([this] { sendUnsharedLists(); });
        return;
    }
    if (written.connections.isEmpty()) {
        // Nobody to tell, but the lists of this moment are newer than anything sent before it.
        raiseMark(wallClock_.nowMillis());
        return;
    }
    writeMessages(changePayloads(written), *written.uid, written.connections,
                  wallClock_.nowMillis());
}

bool MessageSync::hasUnsharedLists() const {
    return settings_.integer(unsharedKey).value_or(0) != 0;
}

void MessageSync::sendUnsharedLists() {
    MealPlan* live = live_;
    const qint64 savedAt = settings_.integer(unsharedKey).value_or(0);
    if (!live || !live->uid() || !live->connectionsKnown || savedAt == 0 ||
        settings_.value(markUserKey).toString() != *live->uid()) {
        return;
    }
    settings_.setValue(unsharedKey, 0);
    if (live->connections().isEmpty()) {
        return; // nobody to tell
    }
    clock_.inBackground([this, state = live->makeSnapshot(), savedAt] {
        writeMessages(changePayloads(state), *state.uid, state.connections, savedAt);
    });
}

void MessageSync::sendListsTo(MealPlan& live, const QString& recipient) {
    if (!live.uid() || recipient.isEmpty()) {
        return;
    }
    useMarkOf(*live.uid());
    clock_.inBackground([this, state = live.makeSnapshot(), recipient] {
        writeMessages(changePayloads(state), *state.uid, {recipient}, wallClock_.nowMillis());
    });
}

void MessageSync::stopWatching() {
    if (!watchedUid_.isEmpty()) {
        database_.removeAllWatchers(messagesPath(watchedUid_));
    }
    watchedUid_.clear();
    lastMessages_ = {};
    delivered_ = false;
    hasStatuses_ = false;
    statuses_.clear();
    merging_.clear();
}

void MessageSync::watchMessages(MealPlan& live) {
    live_ = &live;
    const QString uid = live.uidText();
    if (uid == watchedUid_) {
        return; // the node has its one watcher already
    }
    const QMap<QString, QString> statuses = statuses_;
    const bool hasStatuses = hasStatuses_;
    stopWatching();
    statuses_ = statuses;
    hasStatuses_ = hasStatuses;
    if (uid.isEmpty()) {
        return;
    }
    useMarkOf(uid);
    watchedUid_ = uid;
    database_.watch(messagesPath(uid), [this, uid](const DatabaseSnapshot& snapshot) {
        if (watchedUid_ == uid) {
            delivered_ = true;
            lastMessages_ = snapshot;
            onMessagesChanged(snapshot);
        }
    });
    sendUnsharedLists();
}

void MessageSync::setSenderStatuses(const QMap<QString, QString>& statuses) {
    const bool changed = !hasStatuses_ || statuses != statuses_;
    hasStatuses_ = true;
    statuses_ = statuses;
    sendUnsharedLists();
    // Messages that waited for an answer to a request are taken once it is given.
    if (changed && lastMessages_.exists) {
        onMessagesChanged(lastMessages_);
    }
}

void MessageSync::removeMessage(const QString& key) {
    if (!live_ || live_->processedMessageIds.contains(key)) {
        return;
    }
    live_->processedMessageIds << key;
    database_.removeValue(messagesPath(watchedUid_) + u'/' + key);
}

void MessageSync::onMessagesChanged(const DatabaseSnapshot& snapshot) {
    MealPlan* live = live_;
    if (!live || !snapshot.exists || !hasStatuses_ || !isCurrentUser(watchedUid_)) {
        return;
    }
    Batch batch;
    // For each sender that waits for an answer: the newest message of each kind.
    QMap<QString, QMap<Kind, std::pair<qint64, QString>>> newestWaiting;
    QMap<QString, QList<std::pair<qint64, Message>>> waiting;
    QMap<QString, QStringList> unknownSenders;
    const QVariantMap records = snapshot.map();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const QString& key = it.key();
        if (live->processedMessageIds.contains(key)) {
            continue;
        }
        const auto record = readRecord(key, it.value());
        if (!record) {
            qCInfo(messageLog) << "removing message" << key << "that is not a change message";
            removeMessage(key);
            continue;
        }
        const auto& [timestamp, message] = *record;
        if (merging_.contains(message.sender)) {
            continue; // the approval takes it
        }
        const QString status = statuses_.value(message.sender);
        if (status == approved || status == requested) {
            batch[timestamp] << message;
            live->processedMessageIds << key;
            live->messagesToPurge << key;
        } else if (status == pending) {
            waiting[message.sender] << *record;
            const Kind kind = kindOf(message.payload);
            auto& newest = newestWaiting[message.sender];
            if (kind != Unknown && (!newest.contains(kind) || newest[kind].first <= timestamp)) {
                newest[kind] = {timestamp, key};
            }
        } else {
            unknownSenders[message.sender] << key;
        }
    }
    // A requester's older lists would never be used: its newest ones are joined at approval.
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        const auto& newest = newestWaiting.value(it.key());
        for (const auto& [timestamp, message] : it.value()) {
            const Kind kind = kindOf(message.payload);
            if (kind == Unknown || newest.value(kind).second != message.key) {
                removeMessage(message.key);
            }
        }
    }
    for (auto it = unknownSenders.cbegin(); it != unknownSenders.cend(); ++it) {
        removeUnlessConnected(it.key(), it.value());
    }
    queueMessages(batch);
}

void MessageSync::removeUnlessConnected(const QString& sender, const QStringList& keys) {
    // The watcher of the connections may not have seen a new request yet: the record decides.
    const QString uid = watchedUid_;
    database_.readOnce(
        QStringLiteral("connections/%1/%2/status").arg(uid, sender),
        [this, uid, keys](const std::optional<QString>& error, const DatabaseSnapshot& status) {
            if (error || !isCurrentUser(uid) || uid != watchedUid_) {
                return;
            }
            if (!status.exists || status.text() == disapproved) {
                for (const QString& key : keys) {
                    removeMessage(key);
                }
            }
        });
}

void MessageSync::queueMessages(const Batch& batch) {
    if (batch.isEmpty() || !live_) {
        return; // nothing was taken, so nothing changes
    }
    if (live_->isProcessingMessages || live_->isDownloading()) {
        clock_.onMainAfter(Delays::busyRetry, [this, batch] { queueMessages(batch); });
        return;
    }
    processMessages(batch);
}

void MessageSync::processMessages(const Batch& batch) {
    MealPlan& live = *live_;
    // From the copy to the hand-over no edit can come between: saves wait for `isDownloading`.
    live.isProcessingMessages = true;
    live.setIsDownloading(true);
    MealPlanSnapshot copy = live.makeSnapshot();
    // Written lists are stamped after the state they replace, as every save is.
    const StateStamp replaced = live.internalStamp();
    const QStringList purge = live.messagesToPurge;
    live.messagesToPurge.clear();
    const QString uid = live.uidText();

    // A list older than what this phone last shared or applied would undo newer edits: the
    // sender gets this phone's lists instead.
    const qint64 mark = mark_;
    QList<QString> toApply;
    QStringList staleSenders;
    qint64 newest = 0;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        for (const Message& message : it.value()) {
            if (message.payload.isEmpty() || message.type != messageType) {
                continue;
            }
            if (replacesList(kindOf(message.payload)) && it.key() < mark) {
                if (!staleSenders.contains(message.sender)) {
                    staleSenders << message.sender;
                }
                continue;
            }
            toApply << message.payload;
            newest = std::max(newest, it.key());
        }
    }

    QPointer<MealPlan> store(&live);
    auto finish = [this, store, purge, staleSenders, uid] {
        for (const QString& key : purge) {
            database_.removeValue(messagesPath(uid) + u'/' + key);
        }
        if (store && store->uid() == uid) {
            for (const QString& sender : staleSenders) {
                sendListsTo(*store, sender);
            }
        }
    };
    if (toApply.isEmpty()) {
        live.isProcessingMessages = false;
        live.setIsDownloading(false);
        finish();
        return;
    }
    clock_.inBackground([this, store, copy, toApply, newest, finish, replaced]() mutable {
        bool changed = false;
        for (const QString& payload : toApply) {
            changed = applyChangePayload(payload, copy) || changed;
        }
        if (const auto error = files_.writeAll(copy, replaced.next(wallClock_.nowMillis()))) {
            qCWarning(messageLog) << "writing received lists failed:" << *error;
        } else {
            backup_.scheduleAfterSave(copy);
        }
        clock_.onMain([this, store, newest, changed, finish] {
            if (!store) {
                return;
            }
            store->loadLocalData(
                [this, store, newest, changed, finish](const MealPlanSnapshot& loaded) {
                    store->takeOverLists(loaded);
                    store->isProcessingMessages = false;
                    raiseMark(newest);
                    if (changed) {
                        pulseShoppingUpdated(clock_, *store);
                    }
                    finish();
                });
        });
    });
}

void MessageSync::mergeWaitingListsOf(MealPlan& live, const QString& requester) {
    if (!live.uid() || requester.isEmpty()) {
        return;
    }
    live_ = &live;
    const QString uid = *live.uid();
    merging_ << requester;
    database_.readOnce(
        messagesPath(uid), [this, uid, requester](const std::optional<QString>& error,
                                                  const DatabaseSnapshot& snapshot) {
            QList<Message> newestOfKind(KindCount);
            QList<qint64> stamps(KindCount, -1);
            if (error) {
                qCWarning(messageLog) << "reading the requester's lists failed:" << *error;
            }
            const QVariantMap records = snapshot.map();
            for (auto it = records.cbegin(); it != records.cend(); ++it) {
                const auto record = readRecord(it.key(), it.value());
                if (!record || record->second.sender != requester) {
                    continue;
                }
                const auto& [timestamp, message] = *record;
                const Kind kind = kindOf(message.payload);
                if (message.type == messageType && kind != Unknown && timestamp >= stamps[kind]) {
                    stamps[kind] = timestamp;
                    newestOfKind[kind] = message;
                }
                if (live_) {
                    live_->processedMessageIds << message.key;
                }
                database_.removeValue(messagesPath(uid) + u'/' + message.key);
            }
            QList<Message> waiting;
            for (const Message& message : std::as_const(newestOfKind)) {
                if (!message.key.isEmpty()) {
                    waiting << message;
                }
            }
            mergeWhenIdle(requester, waiting, 0);
        });
}

void MessageSync::mergeWhenIdle(const QString& requester, const QList<Message>& waiting,
                                int attempt) {
    MealPlan* live = live_;
    if (!live) {
        return;
    }
    if ((live->isDownloading() || live->isProcessingMessages) && attempt < Delays::maxBusyRetries) {
        clock_.onMainAfter(Delays::busyRetry, [this, requester, waiting, attempt] {
            mergeWhenIdle(requester, waiting, attempt + 1);
        });
        return;
    }
    merging_.remove(requester);
    MealPlanSnapshot merged = live->makeSnapshot();
    for (const Message& message : waiting) {
        mergeChangePayload(message.payload, merged);
    }
    const bool changed =
        merged.shoppingList != live->shoppingList() || merged.fridgeList != live->fridgeList() ||
        merged.stores != live->stores() || merged.shoppingSections != live->shoppingSections() ||
        merged.fridgeSections != live->fridgeSections();
    if (changed) {
        live->setShoppingList(merged.shoppingList);
        live->setFridgeList(merged.fridgeList);
        live->setStores(merged.stores);
        live->setShoppingSections(merged.shoppingSections);
        live->setFridgeSections(merged.fridgeSections);
        pulseShoppingUpdated(clock_, *live);
        // Saved and shared with the circle; the requester is sent the same lists below.
        live->save(live->standardCompletion());
    }
    sendListsTo(*live, requester);
}
