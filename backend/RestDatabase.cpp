/*
 * Reads and writes a JSON tree on the server at db/<path>.json, and keeps watched nodes current
 * through event streams. Requests go one at a time from queue_ on this object's thread. enqueue
 * posts them there, sendNext fetches a token, and sendHead sends the front request. onHeadAnswered
 * then retries it after a delay, retries it once with a new token after a 401, or completes and
 * pops it. Reads and acknowledged writes are answered even on failure; unacknowledged writes stay
 * at the head through retryable failures. Each watched path has one stream, whose put and patch
 * events update a cache handed to every callback.
 */
#include "backend/RestDatabase.h"

#include "backend/BackendRetry.h"
#include "backend/JsonValues.h"
#include "backend/NetworkReplies.h"
#include "backend/ServerAddress.h"
#include "backend/TokenSource.h"
#include "platform/Scheduler.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(databaseLog, "kestrova.database")

namespace {
using namespace std::chrono_literals;

// An ordinary request may take this long without any transfer.
constexpr auto requestTimeout = 60s;
// The server sends a keep-alive every 30 s; a stream silent for longer is dead.
constexpr auto streamSilenceLimit = 90s;

QString serverUnreachable() {
    return QStringLiteral("The server cannot be reached");
}

Failure unreachableFailure() {
    return {Failure::Unreachable, serverUnreachable()};
}

// Keys are percent-encoded one by one; the "/" between them stays.
QString encodedPath(const QString& path) {
    QStringList keys;
    // Empty segments are dropped and each key is encoded alone: "/a//b c/" becomes "a/b%20c".
    for (const QString& key : path.split(u'/', Qt::SkipEmptyParts)) {
        keys << QString::fromLatin1(QUrl::toPercentEncoding(key));
    }
    return keys.join(u'/');
}

// What an answer that is not a success means for an acknowledged write.
WriteOutcome outcomeOf(int status, const QByteArray& body) {
    WriteOutcome outcome;
    outcome.httpStatus = status;
    // 401 and 403 mean refused, 412 a failed If-Match and 413 too large; any other status is
    // Rejected.
    switch (status) {
    case 401:
    case 403:
        outcome.status = WriteOutcome::Refused;
        break;
    case 412:
        outcome.status = WriteOutcome::Conflict;
        break;
    case 413:
        outcome.status = WriteOutcome::TooLarge;
        break;
    default:
        outcome.status = WriteOutcome::Rejected;
    }
    // The server's errors read {"error":{"code":413,"message":"..."}}.
    const std::optional<QVariant> json = JsonValues::parse(body);
    // A body that is not JSON, or that has no error.message, leaves the message empty; it is then
    // replaced below with, for example, "HTTP 500".
    outcome.message = json ? json->toMap()
                                 .value(QStringLiteral("error"))
                                 .toMap()
                                 .value(QStringLiteral("message"))
                                 .toString()
                           : QString();
    if (outcome.message.isEmpty()) {
        outcome.message = QStringLiteral("HTTP %1").arg(status);
    }
    return outcome;
}

} // namespace

RestDatabase::RestDatabase(Scheduler& scheduler, QUrl serverUrl, TokenSource& tokens,
                           QObject* parent)
    : QObject(parent)
    , scheduler_(scheduler)
    , serverUrl_(std::move(serverUrl))
    , tokens_(tokens) {
    // With no cache, every GET reaches the server, so a version read is the server's current one.
    network_.setCache(nullptr);
    // A redirect to another origin would carry the user's token there: none is followed.
    network_.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

RestDatabase::~RestDatabase() {
    NetworkReplies::abortAll(network_, this);
}

QString RestDatabase::newKey() {
    // keys_ keeps state between calls, so the mutex serialises callers. The time comes from the
    // scheduler's clock as milliseconds since its epoch.
    const QMutexLocker lock(&keysMutex_);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(scheduler_.now().time_since_epoch());
    return keys_.next(now.count());
}

void RestDatabase::setValue(const QString& path, const QVariant& value) {
    // An invalid QVariant means delete, so setValue(path, QVariant()) removes the node.
    if (!value.isValid()) {
        removeValue(path);
        return;
    }
    // Sent with no completion: an unacknowledged write, which unsentWrites counts and which stays
    // at the head through retryable failures.
    enqueue({"PUT", path, JsonValues::serialize(value), {}});
}

void RestDatabase::removeValue(const QString& path) {
    enqueue({"DELETE", path, {}, {}});
}

void RestDatabase::readOnce(const QString& path, ReadCompletion completion) {
    Request request{"GET", path, {}, {}};
    // The version argument is dropped: a plain ReadCompletion takes only the error and the
    // snapshot.
    request.completion = [completion = std::move(completion)](
                             const std::optional<Failure>& error, const DatabaseSnapshot& snapshot,
                             const QString&) { completion(error, snapshot); };
    enqueue(std::move(request));
}

void RestDatabase::setValue(const QString& path, const QVariant& value, WriteCompletion done) {
    enqueueWrite(path, value, std::nullopt, std::move(done));
}

void RestDatabase::updateChildren(const QString& path, const QVariantMap& children,
                                  WriteCompletion done) {
    Request request{"PATCH", path, JsonValues::serialize(children), {}};
    // The PATCH merges the given children into the node; done reports the outcome.
    request.written = std::move(done);
    enqueue(std::move(request));
}

void RestDatabase::readVersioned(const QString& path, VersionedReadCompletion completion) {
    Request request{"GET", path, {}, std::move(completion)};
    // versioned asks the server for an ETag, which reaches the completion as the version.
    request.versioned = true;
    enqueue(std::move(request));
}

void RestDatabase::setValueIfUnchanged(const QString& path, const QVariant& value,
                                       const QString& version, WriteCompletion done) {
    // An empty version matches no node (an empty header would make the write unconditional).
    enqueueWrite(path, value, version.isEmpty() ? QByteArray("\"\"") : version.toUtf8(),
                 std::move(done));
}

void RestDatabase::enqueueWrite(const QString& path, const QVariant& value,
                                std::optional<QByteArray> ifMatch, WriteCompletion done) {
    // A null value removes the node, as setValue does.
    Request request{value.isValid() ? "PUT" : "DELETE",
                    path,
                    value.isValid() ? JsonValues::serialize(value) : QByteArray(),
                    {}};
    request.written = std::move(done);
    request.ifMatch = std::move(ifMatch);
    enqueue(std::move(request));
}

// Every call passes through the main thread's event queue, so calls from any thread keep the
// order in which they were made.
void RestDatabase::enqueue(Request request) {
    // posted_ counts requests still in the event queue, so hasPendingRequests is true from the
    // moment of the call.
    ++posted_;
    QMetaObject::invokeMethod(
        this,
        [this, request = std::move(request)]() mutable {
            --posted_;
            // While offline with a request in flight, reads and acknowledged writes fail at once
            // instead of queueing behind the head's retries. Unacknowledged writes still join the
            // queue.
            if (offline_ && sending_) {
                if (request.completion) {
                    completeRead(request.completion, unreachableFailure());
                    return;
                }
                if (request.written) {
                    completeWrite(request.written,
                                  {WriteOutcome::Unreachable, 0, serverUnreachable()});
                    return;
                }
            }
            queue_.push_back(std::move(request));
            sendNext();
        },
        Qt::QueuedConnection);
}

bool RestDatabase::hasPendingRequests() const {
    // Pending covers every stage: posted, being sent, queued, or answered but with its completion
    // not yet run.
    return posted_ > 0 || undelivered_ > 0 || sending_ || !queue_.empty();
}

int RestDatabase::unsentWrites() const {
    return int(std::count_if(queue_.cbegin(), queue_.cend(), [](const Request& request) {
        // Counts the unacknowledged writes: those with neither a read nor a write completion.
        return !request.completion && !request.written;
    }));
}

std::optional<ServerFault> RestDatabase::currentFault(bool countingStreams) const {
    // A request's fault comes first. Only when streams count and no request failed are the watches
    // checked, in watches_ order. The first watch with a fault, or without a value yet, gives the
    // answer, for example "512 bytes but no whole event".
    if (lastFault_ || !countingStreams) {
        return lastFault_;
    }
    for (const auto& [path, watch] : watches_) {
        if (watch->fault) {
            return watch->fault;
        }
        if (!watch->hasValue) {
            const QString request = QStringLiteral("GET db/%1.json (event stream)").arg(path);
            return ServerFault{
                ServerFault::NoAnswer, 0, request,
                watch->bytesReceived > 0
                    ? QStringLiteral("%1 bytes but no whole event").arg(watch->bytesReceived)
                    : QString()};
        }
    }
    return std::nullopt;
}

bool RestDatabase::watchesSettled() const {
    return std::all_of(watches_.cbegin(), watches_.cend(), [](const auto& entry) {
        // A watch counts as settled once it has a value or has failed at least once. No watches at
        // all counts as settled.
        return entry.second->hasValue || entry.second->failures > 0;
    });
}

QString RestDatabase::describe(const Request& request) const {
    return QString::fromLatin1(request.method) + QStringLiteral(" db/") + request.path +
           QStringLiteral(".json");
}

void RestDatabase::sendNext() {
    // Only one request is in flight at a time; its answer handler calls sendNext again.
    if (sending_) {
        return;
    }
    if (queue_.empty()) {
        // Announced from the event loop, never from inside a reply's own signal.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again when the call runs, since a request may have been posted in
                // between.
                if (!hasPendingRequests()) {
                    emit drained();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // sending_ is set before the token arrives, so requests enqueued during a token refresh wait
    // in the queue. The QPointer drops the send if this object is gone by then.
    sending_ = true;
    tokens_.withToken([self = QPointer(this)](const QString& token) {
        if (self) {
            self->sendHead(token);
        }
    });
}

void RestDatabase::sendHead(const QString& token) {
    // The head stays in the queue until it is answered, so a retry resends this same request.
    const Request& head = queue_.front();
    QNetworkRequest request(urlOf(head.path));
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    if (head.versioned) {
        request.setRawHeader("X-Kestrova-ETag", "true");
    }
    if (head.ifMatch) {
        request.setRawHeader("If-Match", *head.ifMatch);
    }
    // A PUT is always sent with a body, even an empty one; other methods without a body go without
    // one.
    QNetworkReply* reply = head.body.isEmpty() && head.method != "PUT"
                               ? network_.sendCustomRequest(request, head.method)
                               : network_.sendCustomRequest(request, head.method, head.body);
    NetworkReplies::limitAnswer(reply, NetworkReplies::maxDatabaseAnswerBytes);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, token] { onHeadAnswered(reply, token); });
}

void RestDatabase::onHeadAnswered(QNetworkReply* reply, const QString& token) {
    reply->deleteLater();
    Request& head = queue_.front();
    const int status = NetworkReplies::status(reply);
    lastFault_ = NetworkReplies::faultOf(reply, describe(head));
    // answers_ counts replies the server actually sent, error statuses included.
    if (!NetworkReplies::isTransportFailure(reply)) {
        ++answers_;
    }

    if (NetworkReplies::isRetryable(reply)) {
        // offline_ is set only when nothing came back at all, not for a retryable status that the
        // server sent.
        offline_ = NetworkReplies::isTransportFailure(reply);
        if (head.completion) {
            // A read gets the plain unreachable failure when offline. It gets the fault's
            // description when the server did answer, or when the answer was too large.
            completeRead(head.completion,
                         offline_ && !NetworkReplies::wasTooLarge(reply)
                             ? unreachableFailure()
                             : Failure{Failure::Unreachable, lastFault_->describe()});
            popHead();
        } else if (head.written) {
            // The caller keeps the write and tries again when it sees fit.
            completeWrite(head.written,
                          offline_ ? WriteOutcome{WriteOutcome::Unreachable, 0, serverUnreachable()}
                                   : outcomeOf(status, reply->readAll()));
            popHead();
        } else {
            // An unacknowledged write stays at the head and counts its failures, which set the
            // delay below.
            ++head.failures;
        }
        if (offline_) {
            // Once offline, every read and acknowledged write behind the head fails now, rather
            // than after the head's retries.
            failQueuedReads(unreachableFailure());
        }
        // With nothing left to send, sending stops and drained may follow.
        if (queue_.empty()) {
            sending_ = false;
            sendNext();
            return;
        }
        // Still sending: later calls queue up behind the head until it goes through. (`head`
        // may have been answered and popped: the delay is the current head's.)
        scheduler_.onMainAfter(BackendRetry::delayAfter(std::max(queue_.front().failures, 1)),
                               [self = QPointer(this)] {
                                   // sending_ is cleared only here, so no other request starts
                                   // during the wait.
                                   if (self && !self->queue_.empty()) {
                                       self->sending_ = false;
                                       self->sendNext();
                                   }
                               });
        return;
    }

    // Any answer from the server means it is reachable again.
    offline_ = false;
    // One retry per request with a fresh token. tokenRejected drops the held token if it is this
    // one, and sendNext calls withToken again, which then refreshes. A second 401 falls through as
    // a failure.
    if (status == 401 && !head.triedFreshToken) {
        head.triedFreshToken = true;
        tokens_.tokenRejected(token);
        sending_ = false;
        sendNext();
        return;
    }
    const QByteArray body = reply->readAll();
    if (status >= 200 && status <= 299) {
        if (head.completion) {
            const std::optional<QVariant> value = JsonValues::parse(body);
            const QString version = QString::fromUtf8(reply->rawHeader("ETag"));
            // A body that is not JSON, or a versioned read without an ETag, fails as Rejected and
            // records a Malformed fault.
            if (!value) {
                lastFault_ = ServerFault{ServerFault::Malformed, status, describe(head),
                                         QStringLiteral("not JSON")};
                completeRead(head.completion,
                             Failure{Failure::Rejected, QStringLiteral("The answer is not JSON")});
            } else if (head.versioned && version.isEmpty()) {
                lastFault_ = ServerFault{ServerFault::Malformed, status, describe(head),
                                         QStringLiteral("no ETag")};
                completeRead(head.completion, Failure{Failure::Rejected,
                                                      QStringLiteral("The answer has no version")});
            } else {
                // An invalid parsed value gives a snapshot marked absent, with no value.
                completeRead(head.completion, std::nullopt,
                             {value->isValid(), value->isValid() ? *value : QVariant()}, version);
            }
        } else if (head.written) {
            // The outcome carries the status actually returned, any 2xx.
            completeWrite(head.written, {WriteOutcome::Stored, status, {}});
        }
    } else if (head.written) {
        WriteOutcome outcome = outcomeOf(status, body);
        qCWarning(databaseLog) << head.method.constData() << head.path << "refused with status"
                               << status << outcome.message;
        completeWrite(head.written, std::move(outcome));
    } else if (head.completion) {
        qCWarning(databaseLog) << "read of" << head.path << "refused with status" << status;
        completeRead(head.completion, Failure::fromHttp(status));
    } else {
        // An unacknowledged write refused with a status that is not retryable is logged and
        // dropped, not retried.
        qCWarning(databaseLog) << head.method.constData() << head.path << "refused with status"
                               << status;
    }
    popHead();
    sending_ = false;
    sendNext();
}

void RestDatabase::completeRead(const VersionedReadCompletion& completion,
                                std::optional<Failure> error, DatabaseSnapshot snapshot,
                                QString version) {
    if (error) {
        qCWarning(databaseLog) << "read failed:" << error->message;
    }
    // The request counts as pending until its completion has run.
    ++undelivered_;
    // The completion always runs later on the main thread, even if this object is destroyed first;
    // only the counter needs the object alive.
    scheduler_.onMain([self = QPointer(this), completion, error = std::move(error),
                       snapshot = std::move(snapshot), version = std::move(version)] {
        if (self) {
            --self->undelivered_;
        }
        completion(error, snapshot, version);
    });
}

void RestDatabase::completeWrite(const WriteCompletion& done, WriteOutcome outcome) {
    // The request counts as pending until its completion has run.
    ++undelivered_;
    scheduler_.onMain([self = QPointer(this), done, outcome = std::move(outcome)] {
        if (self) {
            --self->undelivered_;
        }
        done(outcome);
    });
}

void RestDatabase::failQueuedReads(const Failure& error) {
    // The head may be a write waiting for its retry; it stays.
    for (auto it = queue_.begin() + (queue_.empty() ? 0 : 1); it != queue_.end();) {
        // erase returns the next element, so the iterator advances by itself only past an
        // unacknowledged write, which stays queued.
        if (it->completion) {
            completeRead(it->completion, error);
            it = queue_.erase(it);
        } else if (it->written) {
            completeWrite(it->written, {WriteOutcome::Unreachable, 0, error.message});
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
}

void RestDatabase::popHead() {
    queue_.pop_front();
}

void RestDatabase::watch(const QString& path, WatchCallback callback) {
    // Runs on this object's thread. A second watcher of the same path shares the stream, and if a
    // value is already cached it gets that value at once, alone.
    QMetaObject::invokeMethod(
        this,
        [this, path, callback = std::move(callback)] {
            std::shared_ptr<Watch>& watch = watches_[path];
            if (!watch) {
                watch = std::make_shared<Watch>();
                watch->path = path;
                watch->callbacks << callback;
                connectStream(watch);
            } else {
                watch->callbacks << callback;
                if (watch->hasValue) {
                    deliver(watch, {callback});
                }
            }
        },
        Qt::QueuedConnection);
}

void RestDatabase::removeAllWatchers(const QString& path) {
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            const auto it = watches_.find(path);
            if (it != watches_.end()) {
                closeStream(*it->second);
                watches_.erase(it);
            }
        },
        Qt::QueuedConnection);
}

bool RestDatabase::isCurrent(const std::shared_ptr<Watch>& watch) const {
    // A path watched again after removal gets a new Watch. A callback still holding the old one is
    // told it is stale, even though the path matches.
    const auto it = watches_.find(watch->path);
    return it != watches_.end() && it->second == watch;
}

void RestDatabase::closeStream(Watch& watch) {
    if (watch.reply) {
        // Disconnected first, so the finished signal from abort does not reach onStreamEnded and
        // schedule a reconnect.
        watch.reply->disconnect(this);
        watch.reply->abort();
        watch.reply->deleteLater();
        watch.reply = nullptr;
    }
}

void RestDatabase::connectStream(const std::shared_ptr<Watch>& watch) {
    tokens_.withToken(
        [self = QPointer(this), weak = std::weak_ptr<Watch>(watch)](const QString& token) {
            const std::shared_ptr<Watch> alive = weak.lock();
            if (self && alive && self->isCurrent(alive)) {
                self->openStream(alive, token);
            }
        });
}

void RestDatabase::openStream(const std::shared_ptr<Watch>& watch, const QString& token) {
    QNetworkRequest request(urlOf(watch->path));
    request.setRawHeader("Accept", "text/event-stream");
    // The silence limit is the transfer timeout: a stream with no bytes for 90 s is aborted, then
    // ends and is reopened.
    request.setTransferTimeout(int(std::chrono::milliseconds(streamSilenceLimit).count()));
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    // The previous stream's state is reset, so a half-read event never joins the new stream's
    // bytes.
    watch->parser.reset();
    watch->givenUp = false;
    watch->tokenRevoked = false;
    watch->reply = network_.get(request);
    // An error answer is read whole when the stream ends: it is bounded like any answer.
    NetworkReplies::limitAnswer(watch->reply, NetworkReplies::maxDatabaseAnswerBytes);
    connect(watch->reply, &QNetworkReply::readyRead, this,
            [this, watch, token] { onStreamReadable(watch, token); });
    connect(watch->reply, &QNetworkReply::finished, this,
            [this, watch, token] { onStreamEnded(watch, token); });
}

void RestDatabase::onStreamReadable(const std::shared_ptr<Watch>& watch, const QString& token) {
    QNetworkReply* reply = watch->reply;
    // Only a 200 stream is parsed here.
    if (!reply || NetworkReplies::status(reply) != 200) {
        return; // an error answer is read when the reply finishes
    }
    const QString request = QStringLiteral("GET db/%1.json (event stream)").arg(watch->path);
    if (!reply->header(QNetworkRequest::ContentTypeHeader)
             .toString()
             .startsWith(QLatin1String("text/event-stream"))) {
        giveUpStream(*watch,
                     {ServerFault::Malformed, 200, request, QStringLiteral("not an event stream")});
        return;
    }
    bool changed = false;
    const QByteArray bytes = reply->readAll();
    watch->bytesReceived += bytes.size();
    const QList<EventStreamParser::Event> events = watch->parser.feed(bytes);
    for (const EventStreamParser::Event& event : events) {
        if (event.name == "put" || event.name == "patch") {
            const std::optional<QVariant> data = JsonValues::parse(event.data);
            const QVariantMap change = data ? data->toMap() : QVariantMap();
            const QString path = change.value(QStringLiteral("path")).toString();
            if (!data || path.isEmpty()) {
                qCWarning(databaseLog) << "malformed event on" << watch->path;
                watch->fault = ServerFault{ServerFault::Malformed, 200, request,
                                           QStringLiteral("an event that is not a change")};
                continue;
            }
            // nodeBytes estimates the node's size. A put of the root restarts it at that event's
            // size, and other events add theirs. For example, a 1000-byte root put then two
            // 200-byte patches give 1400.
            const bool wholeNode = event.name == "put" && path == u"/";
            watch->nodeBytes = (wholeNode ? 0 : watch->nodeBytes) + event.data.size();
            if (watch->nodeBytes > NetworkReplies::maxDatabaseAnswerBytes) {
                giveUpStream(*watch, {ServerFault::TooLarge, 200, request,
                                      QStringLiteral("the node grew past %1 bytes")
                                          .arg(NetworkReplies::maxDatabaseAnswerBytes)});
                break;
            }
            const QVariant value = change.value(QStringLiteral("data"));
            if (event.name == "put") {
                watch->cache.put(path, value);
            } else {
                // A patch removes children with nulls, which `data` has left out.
                watch->cache.patch(path, JsonValues::patchChildren(event.data));
            }
            watch->hasValue = true;
            // A good change resets failures, so the next end of the stream starts again from
            // delayAfter(1).
            watch->failures = 0;
            // A node that once outgrew the limit stays reported: a server flooding every
            // stream anew must not look healthy between floods.
            if (watch->fault && watch->fault->kind != ServerFault::TooLarge) {
                watch->fault.reset();
            }
            changed = true;
        } else if (event.name == "auth_revoked") {
            // The held token is dropped. When the server closes the stream, the first reconnect is
            // immediate and fetches a fresh token.
            watch->tokenRevoked = true;
            tokens_.tokenRejected(token);
        }
        // "keep-alive" needs nothing; after "cancel" the server closes the stream.
    }
    if (watch->parser.overflowed() && watch->reply) {
        giveUpStream(
            *watch,
            {ServerFault::TooLarge, 200, request,
             QStringLiteral("an event of more than %1 bytes").arg(NetworkReplies::maxEventBytes)});
    }
    if (changed) {
        // One delivery per read, however many events the read held.
        deliver(watch);
    }
}

void RestDatabase::giveUpStream(Watch& watch, ServerFault fault) {
    qCWarning(databaseLog) << "stream of" << watch.path << "given up:" << fault.describe();
    watch.fault = std::move(fault);
    // givenUp keeps onStreamEnded from replacing this fault with one made from the abort.
    watch.givenUp = true;
    watch.nodeBytes = 0;
    // The stream ends as if the server had closed it, and is opened again after a delay.
    if (watch.reply) {
        watch.reply->abort();
    }
}

void RestDatabase::onStreamEnded(const std::shared_ptr<Watch>& watch, const QString& token) {
    QNetworkReply* reply = watch->reply;
    // A stream already closed by closeStream has no reply here, and nothing is reopened.
    if (!reply) {
        return;
    }
    watch->reply = nullptr;
    reply->deleteLater();
    if (!watch->givenUp) {
        watch->fault = NetworkReplies::faultOf(
            reply, QStringLiteral("GET db/%1.json (event stream)").arg(watch->path));
        const int status = NetworkReplies::status(reply);
        // A 401 gets no fault here: it is handled below as a revoked token.
        if (!watch->fault && status != 200 && status != 401) {
            watch->fault =
                ServerFault{ServerFault::ErrorStatus,
                            status,
                            QStringLiteral("GET db/%1.json (event stream)").arg(watch->path),
                            {}};
        }
    }
    if (NetworkReplies::status(reply) == 401) {
        watch->tokenRevoked = true;
        tokens_.tokenRejected(token);
    }
    // A stream that ends is opened again: at once after a token refresh, later after failures.
    ++watch->failures;
    // The first failure after a revoked token reconnects at once. Otherwise the wait is delayAfter
    // of the failure count, which only a received change resets.
    const auto delay = watch->tokenRevoked && watch->failures == 1
                           ? std::chrono::milliseconds(0)
                           : BackendRetry::delayAfter(watch->failures);
    scheduler_.onMainAfter(delay, [self = QPointer(this), weak = std::weak_ptr<Watch>(watch)] {
        const std::shared_ptr<Watch> alive = weak.lock();
        // !alive->reply: a stream that is already open again is not opened twice.
        if (self && alive && self->isCurrent(alive) && !alive->reply) {
            self->connectStream(alive);
        }
    });
}

void RestDatabase::deliver(const std::shared_ptr<Watch>& watch, QList<WatchCallback> only) {
    // The snapshot is taken now, so later events do not change what this delivery carries.
    const QVariant value = watch->cache.value();
    const DatabaseSnapshot snapshot{value.isValid(), value};
    // A non-empty `only` limits delivery to those callbacks, as for a new watcher; otherwise every
    // callback of the watch hears.
    QList<WatchCallback> callbacks = only.isEmpty() ? watch->callbacks : only;
    scheduler_.onMain([self = QPointer(this), weak = std::weak_ptr<Watch>(watch), snapshot,
                       callbacks = std::move(callbacks)] {
        // A watcher removed meanwhile hears nothing more.
        const std::shared_ptr<Watch> alive = weak.lock();
        if (!self || !alive || !self->isCurrent(alive)) {
            return;
        }
        for (const WatchCallback& callback : callbacks) {
            callback(snapshot);
        }
    });
}

QUrl RestDatabase::urlOf(const QString& path) const {
    // For example, the path "a b/c" gives db/a%20b/c.json.
    return serverAddress(serverUrl_,
                         QStringLiteral("db/") + encodedPath(path) + QStringLiteral(".json"));
}
