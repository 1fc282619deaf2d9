#pragma once

#include "backend/EventStreamParser.h"
#include "backend/NetworkReplies.h"
#include "backend/PushKeys.h"
#include "backend/TreeCache.h"
#include "platform/RealtimeDatabase.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <deque>
#include <map>
#include <memory>

class QNetworkReply;
class Scheduler;
class TokenSource;

// The realtime tree over kestrova-server's /db protocol.
//
// Reads and writes go out one at a time, in the order they were called, on keep-alive
// connections: a read sees every write called before it. While the server cannot be reached,
// fire-and-forget writes wait in order and are retried with a growing delay; reads and
// acknowledged writes fail at once then (their callers retry). A fire-and-forget write the server
// refuses is dropped and logged with its path and status; an acknowledged one reports it. Each
// watched node has its own event stream and a local copy that the stream's events keep current; a
// dropped stream comes back by itself and delivers the current value again. Calls may come from any
// thread; callbacks and completions run on the main thread through the scheduler.
class RestDatabase final : public QObject, public RealtimeDatabase {
    Q_OBJECT
public:
    RestDatabase(Scheduler& scheduler, QUrl serverUrl, TokenSource& tokens,
                 QObject* parent = nullptr);
    ~RestDatabase() override;

    QString newKey() override;
    void setValue(const QString& path, const QVariant& value) override;
    void removeValue(const QString& path) override;
    void readOnce(const QString& path, ReadCompletion completion) override;
    void watch(const QString& path, WatchCallback callback) override;
    void removeAllWatchers(const QString& path) override;
    void setValue(const QString& path, const QVariant& value, WriteCompletion done) override;
    void updateChildren(const QString& path, const QVariantMap& children,
                        WriteCompletion done) override;
    void readVersioned(const QString& path, VersionedReadCompletion completion) override;
    void setValueIfUnchanged(const QString& path, const QVariant& value, const QString& version,
                             WriteCompletion done) override;

    // Whether a request called so far still waits for its answer, or a read for its completion
    // to run.
    bool hasPendingRequests() const;
    // Fire-and-forget writes still held for the server.
    int unsentWrites() const;
    // How many requests the server has answered (any answer), for telling a slow run from a
    // silent server.
    int answers() const { return answers_; }
    // What keeps this client from its work now: the last request's fault when it failed, or a
    // watched node whose stream failed or has brought no value yet (with `countingStreams`).
    std::optional<ServerFault> currentFault(bool countingStreams = true) const;
    // Every watched node has its value, or its stream has failed at least once.
    bool watchesSettled() const;

signals:
    // Every request called so far has been answered or dropped.
    void drained();

private:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray body;
        VersionedReadCompletion completion;  // set for reads
        WriteCompletion written{};           // set for acknowledged writes
        std::optional<QByteArray> ifMatch{}; // the version a conditional write expects
        bool versioned = false;              // a read that answers the node's version
        int failures = 0;
        bool triedFreshToken = false;
    };
    struct Watch {
        QString path;
        QList<WatchCallback> callbacks;
        TreeCache cache;
        bool hasValue = false;
        QNetworkReply* reply = nullptr;
        EventStreamParser parser{NetworkReplies::maxEventBytes};
        int failures = 0;
        bool tokenRevoked = false;
        // Bytes of the events since the last put of the whole node: past the answer limit, the
        // node is larger than anything the client reads.
        qint64 nodeBytes = 0;
        qint64 bytesReceived = 0;
        std::optional<ServerFault> fault;
        bool givenUp = false; // this connection was ended by the client over a fault
    };

    void enqueue(Request request);
    // An acknowledged PUT (or DELETE for a null value), conditional when `ifMatch` is set.
    void enqueueWrite(const QString& path, const QVariant& value, std::optional<QByteArray> ifMatch,
                      WriteCompletion done);
    void sendNext();
    void sendHead(const QString& token);
    void onHeadAnswered(QNetworkReply* reply, const QString& token);
    void completeRead(const VersionedReadCompletion& completion, std::optional<Failure> error,
                      DatabaseSnapshot snapshot = {}, QString version = {});
    void completeWrite(const WriteCompletion& done, WriteOutcome outcome);
    // Reads and acknowledged writes behind the head learn that the server cannot be reached.
    void failQueuedReads(const Failure& error);
    void popHead();

    void connectStream(const std::shared_ptr<Watch>& watch);
    void openStream(const std::shared_ptr<Watch>& watch, const QString& token);
    void onStreamReadable(const std::shared_ptr<Watch>& watch, const QString& token);
    void onStreamEnded(const std::shared_ptr<Watch>& watch, const QString& token);
    void deliver(const std::shared_ptr<Watch>& watch, QList<WatchCallback> only = {});
    bool isCurrent(const std::shared_ptr<Watch>& watch) const;
    void closeStream(Watch& watch);
    // Ends a stream the server misuses; it is opened again after the usual delay.
    void giveUpStream(Watch& watch, ServerFault fault);
    QString describe(const Request& request) const;

    QUrl urlOf(const QString& path) const;

    Scheduler& scheduler_;
    QUrl serverUrl_;
    TokenSource& tokens_;
    QNetworkAccessManager network_;

    // Calls made but not yet taken over by the main thread.
    std::atomic<int> posted_ = 0;
    // Read and write completions handed to the scheduler that have not run yet.
    int undelivered_ = 0;
    std::deque<Request> queue_;
    bool sending_ = false;
    bool offline_ = false;
    int answers_ = 0;
    std::optional<ServerFault> lastFault_;
    std::map<QString, std::shared_ptr<Watch>> watches_;

    mutable QMutex keysMutex_;
    PushKeys keys_;
};
