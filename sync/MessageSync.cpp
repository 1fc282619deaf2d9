#include "sync/MessageSync.h"

#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "store/MealPlan.h"
#include "sync/ChangePayloads.h"
#include "sync/LocalReplica.h"
#include "sync/Outbox.h"
#include "sync/SenderMemory.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(messageLog, "kestrova.messages")

using namespace ChangePayloads;

namespace {

const QString metaKey = QStringLiteral("meta");
constexpr int metaVersion = 1;

QString messagesPath(const QString& uid) {
    return QStringLiteral("messages/") + uid;
}

std::optional<qint64> integerOf(const QVariant& value) {
    return DatabaseSnapshot{value.isValid(), value}.integer();
}

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// A change message as the app writes it, or nothing when it is not one.
std::optional<MessageSync::Message> readRecord(const QString& key, const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap record = value.toMap();
    const std::optional<qint64> timestamp = integerOf(record.value(QStringLiteral("timestamp")));
    const QVariant sender = record.value(QStringLiteral("user_from"));
    const QVariant type = record.value(QStringLiteral("type"));
    const QVariant message = record.value(QStringLiteral("message"));
    const QVariant meta = record.value(metaKey);
    if (!timestamp || !isText(sender) || sender.toString().isEmpty() || !isText(type) ||
        type.toString().isEmpty()) {
        return std::nullopt;
    }
    const QString payload = isText(message) ? message.toString() : QString();
    if (payload.size() > MessageSync::maxPayloadSize) {
        return std::nullopt;
    }
    return MessageSync::Message{key,        sender.toString(),
                                *timestamp, type.toString(),
                                payload,    isText(meta) ? meta.toString() : QString()};
}

// The part of the replica one payload kind carries.
QJsonObject listOf(const ListsReplica& lists, Kind kind) {
    switch (kind) {
    case ShoppingItems:
        return lists.shopping.toJson();
    case FridgeItems:
        return lists.fridge.toJson();
    case Stores:
        return lists.stores.toJson();
    case Sections:
        return lists.shoppingSections.toJson();
    case FridgeSections:
        return lists.fridgeSections.toJson();
    default:
        return {};
    }
}

QString encodeMeta(const ListsReplica& lists, Kind kind, const QString& node) {
    QJsonObject list = listOf(lists, kind);
    QJsonObject meta{{QStringLiteral("v"), metaVersion},
                     {QStringLiteral("node"), node},
                     {QStringLiteral("list"), list}};
    QByteArray text = QJsonDocument(meta).toJson(QJsonDocument::Compact);
    if (text.size() > MessageSync::maxMetaSize) {
        // Without its removals the list still merges; the removals went out with earlier
        // messages and live on in the backup.
        list.insert(QStringLiteral("gone"), QJsonObject());
        meta.insert(QStringLiteral("list"), list);
        text = QJsonDocument(meta).toJson(QJsonDocument::Compact);
    }
    return text.size() > MessageSync::maxMetaSize ? QString() : QString::fromUtf8(text);
}

// Merges the metadata of one message into `lists`; false when it is not metadata this phone
// reads (the payload is then read as a sender's plain lists).
bool mergeMeta(const QString& text, Kind kind, ListsReplica& lists) {
    if (text.isEmpty() || text.size() > MessageSync::maxMetaSize) {
        return false;
    }
    const QJsonObject meta = QJsonDocument::fromJson(text.toUtf8()).object();
    if (meta.value(QStringLiteral("v")).toInt() != metaVersion ||
        !meta.value(QStringLiteral("list")).isObject()) {
        return false;
    }
    const QJsonObject list = meta.value(QStringLiteral("list")).toObject();
    switch (kind) {
    case ShoppingItems:
        lists.shopping.merge(TableReplica::fromJson(list));
        return true;
    case FridgeItems:
        lists.fridge.merge(TableReplica::fromJson(list));
        return true;
    case Stores:
        lists.stores.merge(NameListReplica::fromJson(list));
        return true;
    case Sections:
        lists.shoppingSections.merge(NameListReplica::fromJson(list));
        return true;
    case FridgeSections:
        lists.fridgeSections.merge(NameListReplica::fromJson(list));
        return true;
    default:
        return false;
    }
}

// Whether the lists `lists` derives differ from what a plain sender last sent: it then gets
// them once. Store names only count when it lacks some (it adds, never removes them).
bool differsFrom(const ListsReplica& lists, const SenderLists& sent) {
    MealPlanSnapshot mine;
    lists.applyTo(mine);
    const auto known = [&](Kind kind) { return sent.known.contains(prefix(kind)); };
    if (known(ShoppingItems) && mine.shoppingList != sent.shopping) {
        return true;
    }
    if (known(FridgeItems) && mine.fridgeList != sent.fridge) {
        return true;
    }
    if (known(Sections) && mine.shoppingSections != sent.shoppingSections) {
        return true;
    }
    if (known(FridgeSections) && mine.fridgeSections != sent.fridgeSections) {
        return true;
    }
    return known(Stores) && std::any_of(mine.stores.cbegin(), mine.stores.cend(),
                                        [&](const QString& s) { return !sent.stores.contains(s); });
}

} // namespace

MessageSync::MessageSync(Scheduler& clock, const Scheduler& wallClock, RealtimeDatabase& database,
                         LocalReplica& replica, Outbox& outbox, Settings& settings)
    : clock_(clock)
    , wallClock_(wallClock)
    , database_(database)
    , replica_(replica)
    , outbox_(outbox)
    , settings_(settings) {}

MessageSync::~MessageSync() {
    stopWatching(); // no callback outlives this object
}

bool MessageSync::isCurrentUser(const QString& uid) const {
    return live_ && live_->uid() == uid;
}

QVariantMap MessageSync::record(const QString& sender, const QString& payload, qint64 timestamp,
                                const QString& meta) const {
    QVariantMap record{{QStringLiteral("message"), payload},
                       {QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("type"), messageType},
                       {QStringLiteral("user_from"), sender}};
    if (!meta.isEmpty()) {
        record.insert(metaKey, meta);
    }
    return record;
}

void MessageSync::sendLists(MealPlan& live, const QStringList& recipients, bool onlyChanged) {
    if (!live.uid() || recipients.isEmpty()) {
        return;
    }
    const QString sender = *live.uid();
    MealPlanSnapshot state = live.makeSnapshot();
    replica_.lists().applyTo(state);
    const QStringList payloads = changePayloads(state);
    QStringList metas;
    for (int kind = 0; kind < KindCount; ++kind) {
        metas << encodeMeta(replica_.lists(), Kind(kind), replica_.device());
    }
    const qint64 now = wallClock_.nowMillis();
    QList<Outbox::Entry> entries;
    for (int kind = 0; kind < KindCount; ++kind) {
        const size_t sent = qHash(payloads[kind]) ^ (qHash(metas[kind]) * 31);
        for (const QString& recipient : recipients) {
            const QString key = sender + u'/' + recipient + u'/' + QString::number(kind);
            auto last = lastSent_.find(key);
            if (onlyChanged && last != lastSent_.end() && *last == sent) {
                continue; // the recipient has this list already, or it is on its way
            }
            lastSent_.insert(key, sent);
            // Only the newest lists matter: an unsent older message of the kind gives way.
            entries << Outbox::Entry{sender, QStringLiteral("lists/%1/%2").arg(recipient).arg(kind),
                                     messagesPath(recipient) + u'/' + database_.newKey(),
                                     record(sender, payloads[kind], now, metas[kind])};
        }
    }
    if (!entries.isEmpty()) {
        outbox_.add(entries);
    }
}

void MessageSync::broadcast(MealPlan& live) {
    if (!live.uid()) {
        return;
    }
    live_ = &live;
    if (!live.connectionsKnown()) {
        // Whom to tell is not known yet: the lists go out once the connections watcher has
        // reported. The setting keeps them owed across a restart.
        settings_.setValue(unsharedKey, *live.uid());
        settings_.sync();
        return;
    }
    sendLists(live, live.connections(), true);
}

bool MessageSync::hasUnsharedLists() const {
    return live_ && live_->uid() && settings_.value(unsharedKey).toString() == *live_->uid();
}

void MessageSync::sendUnsharedLists() {
    if (!hasUnsharedLists() || !live_->connectionsKnown()) {
        return;
    }
    settings_.remove(unsharedKey);
    settings_.sync();
    sendLists(*live_, live_->connections(), false);
}

void MessageSync::sendListsTo(MealPlan& live, const QString& recipient) {
    if (recipient.isEmpty()) {
        return;
    }
    live_ = &live;
    sendLists(live, {recipient}, false);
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
    waitingBatch_.clear();
}

void MessageSync::watchMessages(MealPlan& live) {
    live_ = &live;
    const QString uid = live.uidText();
    if (uid == watchedUid_) {
        return; // the node has its one watcher already
    }
    const QMap<QString, ConnectionStatus> statuses = statuses_;
    const bool hasStatuses = hasStatuses_;
    stopWatching();
    statuses_ = statuses;
    hasStatuses_ = hasStatuses;
    if (uid.isEmpty()) {
        return;
    }
    watchedUid_ = uid;
    database_.watch(messagesPath(uid), [this, uid](const DatabaseSnapshot& snapshot) {
        if (watchedUid_ == uid) {
            if (onServerAnswered) {
                onServerAnswered();
            }
            delivered_ = true;
            lastMessages_ = snapshot;
            onMessagesChanged(snapshot);
        }
    });
    sendUnsharedLists();
}

bool MessageSync::hasSeenMessages() const {
    return watchedUid_.isEmpty() || (delivered_ && !merging_ && waitingBatch_.isEmpty());
}

void MessageSync::setSenderStatuses(const QMap<QString, ConnectionStatus>& statuses) {
    const bool changed = !hasStatuses_ || statuses != statuses_;
    hasStatuses_ = true;
    statuses_ = statuses;
    sendUnsharedLists();
    // Messages that waited for an answer to a request are taken once it is given.
    if (changed && lastMessages_.exists) {
        onMessagesChanged(lastMessages_);
    }
}

void MessageSync::removeMessages(const QStringList& keys) {
    if (keys.isEmpty() || watchedUid_.isEmpty()) {
        return;
    }
    QVariantMap removals;
    for (const QString& key : keys) {
        processed_.insert(key);
        removals.insert(key, QVariant());
    }
    // One write for all of them; what it fails to remove is merged again later, which changes
    // nothing.
    database_.updateChildren(messagesPath(watchedUid_), removals, [](const WriteOutcome& outcome) {
        if (!outcome.stored()) {
            qCInfo(messageLog) << "removing taken messages failed:" << outcome.message;
        }
    });
}

void MessageSync::onMessagesChanged(const DatabaseSnapshot& snapshot) {
    MealPlan* live = live_;
    if (!live || !snapshot.exists || !hasStatuses_ || !isCurrentUser(watchedUid_)) {
        return;
    }
    QList<Message> batch;
    QStringList notMessages;
    QMap<QString, QStringList> unknownSenders;
    const QVariantMap records = snapshot.map();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (processed_.contains(it.key())) {
            continue;
        }
        const auto message = readRecord(it.key(), it.value());
        if (!message) {
            qCInfo(messageLog) << "removing message" << it.key() << "that is not a change message";
            notMessages << it.key();
            continue;
        }
        const auto known = statuses_.constFind(message->sender);
        const auto status = known == statuses_.cend() ? std::nullopt : std::optional(*known);
        if (status == ConnectionStatus::Approved) {
            batch << *message;
            processed_.insert(message->key);
        } else if (status == ConnectionStatus::Pending || status == ConnectionStatus::Requested) {
            // A request's lists, or the lists of someone this user asked: only an approval
            // brings them in.
            continue;
        } else {
            unknownSenders[message->sender] << message->key;
        }
    }
    removeMessages(notMessages);
    for (auto it = unknownSenders.cbegin(); it != unknownSenders.cend(); ++it) {
        removeUnlessConnected(it.key(), it.value());
    }
    if (!batch.isEmpty()) {
        merge(batch);
    }
}

void MessageSync::removeUnlessConnected(const QString& sender, const QStringList& keys) {
    // The watcher of the connections may not have seen a new request yet: the record decides.
    const QString uid = watchedUid_;
    database_.readOnce(
        QStringLiteral("connections/%1/%2/status").arg(uid, sender),
        [this, uid, keys, alive = std::weak_ptr<int>(life_)](const std::optional<Failure>& error,
                                                             const DatabaseSnapshot& status) {
            if (alive.expired() || error || !isCurrentUser(uid) || uid != watchedUid_) {
                return;
            }
            if (!status.exists ||
                connectionStatusFromText(status.text()) == ConnectionStatus::Disapproved) {
                removeMessages(keys);
            }
        });
}

void MessageSync::merge(QList<Message> batch) {
    if (merging_) {
        waitingBatch_ << batch; // merged after the running batch
        return;
    }
    merging_ = true;
    const QString uid = watchedUid_;
    // The batch is merged into a copy on the background queue; merging the result into the
    // replica on the main thread keeps whatever changed there meanwhile (merging commutes).
    clock_.inBackground([this, &clock = clock_, alive = std::weak_ptr<int>(life_),
                         batch = std::move(batch), uid, base = replica_.lists(),
                         senders = replica_.senders()]() mutable {
        // Plain senders' lists are changes against their previous ones: in the order sent.
        std::stable_sort(batch.begin(), batch.end(), [](const Message& a, const Message& b) {
            return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.key < b.key;
        });
        QSet<QString> plainSenders;
        QStringList taken;
        for (const Message& message : std::as_const(batch)) {
            taken << message.key;
            const Kind kind = kindOf(message.payload);
            if (message.type != messageType || kind == Unknown) {
                continue; // taken and deleted, not applied
            }
            // With its metadata even an empty list says something (its items were removed);
            // without, a payload that is only its prefix changes nothing.
            if (!mergeMeta(message.meta, kind, base) &&
                message.payload.size() > prefix(kind).size()) {
                mergePlainPayload(kind, message.payload.mid(prefix(kind).size()), message.sender,
                                  message.timestamp, senders[message.sender], base);
                plainSenders.insert(message.sender);
            }
        }
        QStringList replyTo;
        for (const QString& sender : std::as_const(plainSenders)) {
            if (differsFrom(base, senders[sender])) {
                replyTo << sender;
            }
        }
        clock.onMain([this, alive, uid, merged = std::move(base), senders = std::move(senders),
                      plainSenders, replyTo, taken] {
            if (alive.expired()) {
                return;
            }
            merging_ = false;
            if (isCurrentUser(uid) && replica_.uid() == uid) {
                QHash<QString, SenderLists> memory = replica_.senders();
                for (const QString& sender : plainSenders) {
                    memory.insert(sender, senders.value(sender));
                }
                replica_.setSenders(memory);
                const bool changed = replica_.merge(merged);
                if (changed || !plainSenders.isEmpty()) {
                    replica_.save();
                }
                if (changed && onReplicaChanged) {
                    onReplicaChanged();
                }
                // A sender without metadata gets the merged lists once; it never answers them.
                if (live_ && !replyTo.isEmpty()) {
                    sendLists(*live_, replyTo, false);
                }
                removeMessages(taken);
            }
            if (!waitingBatch_.isEmpty()) {
                merge(std::exchange(waitingBatch_, {}));
            }
        });
    });
}

void MessageSync::mergeWaitingListsOf(MealPlan& live, const QString& requester) {
    if (!live.uid() || requester.isEmpty()) {
        return;
    }
    live_ = &live;
    // The approval is written; the watcher will say so too, but the lists need not wait.
    statuses_.insert(requester, ConnectionStatus::Approved);
    hasStatuses_ = true;
    if (lastMessages_.exists) {
        onMessagesChanged(lastMessages_);
    }
    sendListsTo(live, requester);
}
