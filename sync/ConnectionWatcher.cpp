/*
 * Watches "connections/<uid>" and turns each answer into the live store's connections and mail
 * mapping, and into the sender statuses held by the message sync. When there is any connection or
 * pending request, it starts watching messages, and it reports the first pending request that has
 * a mail address.
 */
#include "sync/ConnectionWatcher.h"

#include "store/ConnectionStatus.h"
#include "store/MealPlan.h"
#include "sync/MessageSync.h"

ConnectionWatcher::ConnectionWatcher(RealtimeDatabase& database, MessageSync& messages)
    : database_(database)
    , messages_(messages) {}

void ConnectionWatcher::watchConnections(MealPlan& live,
                                         SyncLayer::PendingRequest onPendingRequest) {
    // stopWatching also clears onPendingRequest_, so the new callback must be assigned after this
    // call.
    stopWatching();
    live_ = &live;
    onPendingRequest_ = std::move(onPendingRequest);
    if (!live.uid()) {
        return;
    }
    const QString uid = *live.uid();
    watchedPath_ = QStringLiteral("connections/") + uid;
    database_.watch(watchedPath_, [this, uid](const DatabaseSnapshot& snapshot) {
        onConnectionsChanged(uid, snapshot);
    });
}

void ConnectionWatcher::stopWatching() {
    if (!watchedPath_.isEmpty()) {
        database_.removeAllWatchers(watchedPath_);
        watchedPath_.clear();
    }
    onPendingRequest_ = {};
}

void ConnectionWatcher::onConnectionsChanged(const QString& uid, const DatabaseSnapshot& snapshot) {
    MealPlan* live = live_;
    // Answers from a watch started for an earlier user are dropped.
    if (!live || live->uid() != uid) {
        return;
    }
    TextList connections;
    Mapping mailMapping;
    QMap<QString, ConnectionStatus> statuses;
    std::optional<std::pair<QString, QString>> pendingRequest;
    const QVariantMap records = snapshot.map();
    // QVariantMap iterates in key order, so the pending request reported is the one with the
    // smallest key that has a mail address.
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap) {
            continue; // not a connection record
        }
        const QVariantMap fields = it.value().toMap();
        const auto status =
            connectionStatusFromText(fields.value(QStringLiteral("status")).toString());
        const QVariant mail = fields.value(QStringLiteral("user_to_mail"));
        const bool hasMail = mail.typeId() == QMetaType::QString;
        // Records whose status text is not recognised are left out everywhere, including the
        // statuses.
        if (!status) {
            continue;
        }
        statuses.insert(it.key(), *status);
        if (*status == ConnectionStatus::Pending) {
            // Reported after the pass, which still fills the list: an unanswered request must
            // not cut this phone off from the users it is connected with.
            if (hasMail && !pendingRequest) {
                pendingRequest = std::pair{it.key(), mail.toString()};
            }
        } else if (*status == ConnectionStatus::Approved ||
                   *status == ConnectionStatus::Requested) {
            if (!connections.contains(it.key())) {
                connections << it.key();
            }
            if (hasMail) {
                mailMapping.insert(it.key(), mail.toString());
            } else {
                mailMapping.remove(it.key());
            }
        }
    }
    // The lists are set on every answer, even when empty, so removing every record clears the
    // store's connections.
    live->setConnectionsKnown(true);
    live->setConnections(connections);
    live->setConnectionMailMapping(mailMapping);
    messages_.setSenderStatuses(statuses);
    if (!connections.isEmpty() || pendingRequest) {
        // A requester's lists wait in the message node until the request is answered.
        messages_.watchMessages(*live);
    }
    // Reported only after the store and the message sync have been updated.
    if (pendingRequest && onPendingRequest_) {
        onPendingRequest_(pendingRequest->first, pendingRequest->second);
    }
}
