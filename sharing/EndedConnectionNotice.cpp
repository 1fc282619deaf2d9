/*
 * Watches the store's connection list and builds a notice naming the partners whose connections
 * disappeared since the last change. It keeps the last user and connections it saw, plus a cache
 * of partner addresses that only grows with each mapping update, so a partner still has a name
 * after the address book drops them. The text stays until `dismiss()` clears it.
 */
#include "sharing/EndedConnectionNotice.h"

#include "platform/Texts.h"
#include "store/MealPlan.h"

EndedConnectionNotice::EndedConnectionNotice(MealPlan& store, const Texts& texts, QObject* parent)
    : QObject(parent)
    , store_(store)
    , texts_(texts)
    , uid_(store.uidText())
    , connections_(store.connections()) {
    rememberMails();
    connect(&store_, &MealPlan::connectionsChanged, this,
            &EndedConnectionNotice::followConnections);
    connect(&store_, &MealPlan::connectionMailMappingChanged, this,
            &EndedConnectionNotice::rememberMails);
}

void EndedConnectionNotice::dismiss() {
    if (!text_.isEmpty()) {
        text_.clear();
        Q_EMIT textChanged();
    }
}

void EndedConnectionNotice::rememberMails() {
    const Mapping& mapping = store_.connectionMailMapping();
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        mails_.insert(it.key(), it.value());
    }
}

void EndedConnectionNotice::followConnections() {
    rememberMails();
    const QStringList now = store_.connections();
    // A change of user only moves the baseline and clears the cached addresses; no notice is
    // raised for it.
    if (store_.uidText() != uid_) {
        // Another user (or nobody) now: their connections are no news.
        uid_ = store_.uidText();
        connections_ = now;
        mails_.clear();
        rememberMails();
        return;
    }
    QStringList ended;
    for (const QString& uid : std::as_const(connections_)) {
        if (!now.contains(uid)) {
            // A partner with no cached address gets the generic "a_connected_user" text.
            ended << mails_.value(uid, texts_.tr(QStringLiteral("a_connected_user")));
        }
    }
    connections_ = now;
    if (ended.isEmpty()) {
        return;
    }
    // All partners ended in one change share one notice, joined with ", ", and it replaces any
    // notice not yet dismissed.
    text_ = texts_.tr(QStringLiteral("connection_ended")).arg(ended.join(QStringLiteral(", ")));
    Q_EMIT textChanged();
}
