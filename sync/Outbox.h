#pragma once

#include "platform/RealtimeDatabase.h"
#include "platform/RetryPacer.h"

#include <QList>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>

class Documents;
class Scheduler;

// Every database write that the server has not acknowledged yet, kept in the profile
// ("outbox.json") so that a restart, a kill or a power loss loses none of them. Writes go out
// one at a time, in order, and are sent again with a growing pause until the server answers.
// Each belongs to the user who made it and goes out only while that user is signed in.
class Outbox {
public:
    static inline const QString fileName = QStringLiteral("outbox.json");

    struct Entry {
        QString uid;   // the user who made the write
        QString group; // a newer entry of the same user and group replaces an unsent one
        QString path;
        QVariant value;
    };

    // `retryClock` times the pauses between attempts (by default `scheduler`).
    Outbox(Documents& documents, Scheduler& scheduler, RealtimeDatabase& database,
           Scheduler* retryClock = nullptr);
    ~Outbox();

    // Sends the entries of `uid` (nobody: none).
    void setUser(const QString& uid);
    void add(const QList<Entry>& entries);
    // Tries the next write now rather than after its pause (the server answers again).
    void retryNow();

    qsizetype pendingFor(const QString& uid) const;
    // The last attempt found no server (or a full queue): the writes wait for a later one.
    bool waitingForServer() const { return pacer_.failures() > 0; }
    // Users whose message queue was full (413) at the last attempt to write to it: their phones
    // are not taking changes now.
    const QSet<QString>& fullRecipients() const { return fullRecipients_; }
    std::function<void()> onFullRecipientsChanged;

private:
    void sendNext();
    void finish(const WriteOutcome& outcome);
    void persist();
    void persistSoon();
    void setFull(const QString& recipient, bool full);

    Documents& documents_;
    Scheduler& scheduler_;
    RealtimeDatabase& database_;
    QString uid_;
    QList<Entry> entries_;
    // The entry on the wire (an index into entries_), or -1.
    qsizetype sending_ = -1;
    bool persistPending_ = false;
    QSet<QString> fullRecipients_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // Declared last, so it goes first: no pause ends on a half-gone outbox.
    RetryPacer pacer_;
};
