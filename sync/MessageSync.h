#pragma once

#include "platform/RealtimeDatabase.h"
#include "store/ConnectionStatus.h"
#include "store/MealPlanSnapshot.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>

class LocalReplica;
class MealPlan;
class Outbox;
class Scheduler;
class Settings;

// The change messages between connected users. After a change of the user's own, the phone
// writes its five lists as messages into each connected user's node "messages"/uid, through the
// outbox, each with the metadata of its list ("meta": ids and clocks). The receiver merges what
// arrives into its replica (messages without metadata are read as changes against what that
// sender sent last), hands the merged lists to the store and deletes what it took in one write.
// Merging happens on the background queue; bookkeeping on the main thread.
class MessageSync {
public:
    // A payload larger than this is never applied.
    static constexpr qsizetype maxPayloadSize = 2 * 1024 * 1024;
    // The metadata of one message stays below this; removals are left out first, then all of it.
    static constexpr qsizetype maxMetaSize = 200 * 1024;
    // A save made before the connections were known waits under this setting (the user's id)
    // until they are, and then goes out.
    static inline const QString unsharedKey = QStringLiteral("unsharedListsUser");

    MessageSync(Scheduler& clock, const Scheduler& wallClock, RealtimeDatabase& database,
                LocalReplica& replica, Outbox& outbox, Settings& settings);
    ~MessageSync();

    // Runs when a merge changed the replica, on the main thread.
    std::function<void()> onReplicaChanged;
    // Runs whenever the watcher hears from the server (it is reachable again).
    std::function<void()> onServerAnswered;

    // After a change of the user's own: the lists go to every connected user.
    void broadcast(MealPlan& live);
    // Sends the live store's five lists to one user.
    void sendListsTo(MealPlan& live, const QString& recipient);
    // Whether a save made before the connections were known still waits to be shared.
    bool hasUnsharedLists() const;
    // Watches the signed-in user's message node (one watcher on the node).
    void watchMessages(MealPlan& live);
    void stopWatching();
    // The status of every connection record of the signed-in user, by the other user's id, as
    // the connections watcher last saw them. Only approved senders are merged.
    void setSenderStatuses(const QMap<QString, ConnectionStatus>& statuses);
    // The approval of `requester`: its waiting lists are merged and it gets this phone's lists.
    void mergeWaitingListsOf(MealPlan& live, const QString& requester);
    // Whether the message node, when watched, has been delivered at least once and everything
    // taken from it has been merged (a one-shot client waits for that).
    bool hasSeenMessages() const;
    bool isMerging() const { return merging_; }

    struct Message {
        QString key;
        QString sender;
        qint64 timestamp = 0;
        QString type;
        QString payload;
        QString meta;
    };
    // The message record for `payload` of the lists in `state`, as this phone writes it.
    QVariantMap record(const QString& sender, const QString& payload, qint64 timestamp,
                       const QString& meta) const;
    void onMessagesChanged(const DatabaseSnapshot& snapshot);

private:
    // Sends the lists to each recipient; with `onlyChanged`, only the kinds that differ from
    // what this phone last sent that recipient (a save changes one list, not five).
    void sendLists(MealPlan& live, const QStringList& recipients, bool onlyChanged);
    void sendUnsharedLists();
    void merge(QList<Message> batch);
    void removeMessages(const QStringList& keys);
    void removeUnlessConnected(const QString& sender, const QStringList& keys);
    bool isCurrentUser(const QString& uid) const;

    Scheduler& clock_;
    const Scheduler& wallClock_;
    RealtimeDatabase& database_;
    LocalReplica& replica_;
    Outbox& outbox_;
    Settings& settings_;
    QPointer<MealPlan> live_;
    QString watchedUid_;
    DatabaseSnapshot lastMessages_;
    // What went to each recipient last, per kind: "sender/recipient/kind" → hash of the message.
    QHash<QString, size_t> lastSent_;
    bool delivered_ = false;
    bool hasStatuses_ = false;
    QMap<QString, ConnectionStatus> statuses_;
    // Keys taken in this process (deleted, or their deletion is under way).
    QSet<QString> processed_;
    bool merging_ = false;
    QList<Message> waitingBatch_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
