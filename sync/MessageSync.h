#pragma once

#include "platform/RealtimeDatabase.h"
#include "store/MealPlanSnapshot.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <atomic>
#include <functional>

class BackupSync;
class LocalFiles;
class MealPlan;
class Scheduler;
class Settings;

// The change messages between connected users: after every shared save the sender writes its
// five lists as messages into each connected user's node "messages"/uid; the receiver applies
// them in timestamp order to a copy of its store, writes its files, reloads, hands the lists over
// and deletes the messages it took.
//
// All bookkeeping (`processedMessageIds`, `messagesToPurge`, `isProcessingMessages`, the mark)
// happens on the main thread; the background queue only applies payloads to the working copy and
// writes files.
class MessageSync {
public:
    // A payload larger than this is never applied.
    static constexpr qsizetype maxPayloadSize = 2 * 1024 * 1024;
    // The settings that keep the mark across restarts, and whose lists it belongs to.
    static inline const QString markKey = QStringLiteral("sharedListsTimestamp");
    static inline const QString markUserKey = QStringLiteral("sharedListsUser");
    // The time (ms) of a save made before the connections were known, whose lists are still to
    // be sent; 0 when nothing waits.
    static inline const QString unsharedKey = QStringLiteral("unsharedListsTimestamp");

    // `clock` carries the queues and delays; `wallClock` stamps the messages (the CLI's real
    // clock beside its virtual one, so its stamps compare with other phones').
    MessageSync(Scheduler& clock, const Scheduler& wallClock, RealtimeDatabase& database,
                LocalFiles& files, Settings& settings, BackupSync& backup);

    // On the background queue, after a save that shares its changes.
    void broadcastChanges(const MealPlanSnapshot& written);
    // Whether a save made before the connections were known still waits to be shared.
    bool hasUnsharedLists() const;
    // Sends the live store's five lists to one user.
    void sendListsTo(MealPlan& live, const QString& recipient);
    // Watches the signed-in user's message node (one watcher on the node).
    void watchMessages(MealPlan& live);
    // The user signed out or changed: the old user's node is no longer watched.
    void stopWatching();
    // The status of every connection record of the signed-in user, by the other user's id, as
    // the connections watcher last saw them. Decides which senders are applied, kept or removed.
    void setSenderStatuses(const QMap<QString, QString>& statuses);
    // The approval of `requester`: its waiting lists are joined into the live store's, the result
    // is saved, shared and sent to the requester; its waiting messages are deleted.
    void mergeWaitingListsOf(MealPlan& live, const QString& requester);

    // The later of this phone's last shared save and the newest message it applied, in ms.
    qint64 mark() const { return mark_; }
    // Whether the message node, when watched, has been delivered at least once (a one-shot client
    // waits for that before it changes lists).
    bool hasSeenMessages() const { return watchedUid_.isEmpty() || delivered_; }

    // A grouping of message records by their timestamp, in the order they were taken.
    struct Message {
        QString key;
        QString sender;
        QString type;
        QString payload;
    };
    using Batch = QMap<qint64, QList<Message>>;

    void onMessagesChanged(const DatabaseSnapshot& snapshot);
    void queueMessages(const Batch& batch);
    void processMessages(const Batch& batch);

private:
    // `stamp` (ms) is the time of the save the payloads come from.
    void writeMessages(const QStringList& payloads, const QString& sender,
                       const QStringList& recipients, qint64 stamp);
    // The lists of a save made before the connections were known go out once they are.
    void sendUnsharedLists();
    void removeMessage(const QString& key);
    void removeUnlessConnected(const QString& sender, const QStringList& keys);
    void raiseMark(qint64 timestamp);
    // Another user's lists start without the previous user's mark.
    void useMarkOf(const QString& uid);
    void mergeWhenIdle(const QString& requester, const QList<Message>& waiting, int attempt);
    bool isCurrentUser(const QString& uid) const;

    Scheduler& clock_;
    const Scheduler& wallClock_;
    RealtimeDatabase& database_;
    LocalFiles& files_;
    Settings& settings_;
    BackupSync& backup_;
    QPointer<MealPlan> live_;
    QString watchedUid_;
    DatabaseSnapshot lastMessages_;
    bool delivered_ = false;
    bool hasStatuses_ = false;
    QMap<QString, QString> statuses_;
    // Requesters whose waiting lists an approval is joining in: their messages wait meanwhile.
    QSet<QString> merging_;
    std::atomic<qint64> mark_{0};
};
