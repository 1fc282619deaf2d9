/*
 * Exchanges photo files with the server's object store over HTTP. Each public method builds an
 * object address (objectUrl for the object itself, mediaUrl with alt=media for its bytes) and
 * passes a method, body and reply handler to send. send waits for a token from TokenSource, issues
 * the request on the shared network manager, and records the reply's fault in lastFault_ before
 * the handler runs. Handlers turn the answer into an optional Failure, and the caller's completion
 * then runs on the main thread through the scheduler.
 */
#include "backend/RestFileStore.h"

#include "backend/NetworkReplies.h"
#include "backend/ServerAddress.h"
#include "backend/TokenSource.h"
#include "platform/Scheduler.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(fileStoreLog, "kestrova.filestore")

namespace {
using namespace std::chrono_literals;
constexpr auto requestTimeout = 60s;

// A reply with no HTTP answer at all counts as unreachable; otherwise the HTTP status chooses the
// failure kind.
Failure failure(QNetworkReply* reply) {
    return NetworkReplies::isTransportFailure(reply)
               ? Failure::unreachable()
               : Failure::fromHttp(NetworkReplies::status(reply));
}

} // namespace

RestFileStore::RestFileStore(Scheduler& scheduler, QUrl serverUrl, TokenSource& tokens,
                             QObject* parent)
    : QObject(parent)
    , scheduler_(scheduler)
    , serverUrl_(std::move(serverUrl))
    , tokens_(tokens) {
    // With no cache, every answer comes from the server rather than from a stored copy.
    network_.setCache(nullptr);
    // A redirect to another origin would carry the user's token there: none is followed.
    network_.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

RestFileStore::~RestFileStore() {
    NetworkReplies::abortAll(network_, this);
}

void RestFileStore::upload(const QString& localPath, const QString& objectPath,
                           Completion completion) {
    QFile file(localPath);
    // The whole file is read into memory for the body. If it cannot be opened, the completion gets
    // a Files failure and no request goes out.
    if (!file.open(QIODevice::ReadOnly)) {
        complete(completion, Failure{Failure::Files, QStringLiteral("The file cannot be read")});
        return;
    }
    QUrl url = serverAddress(serverUrl_, QStringLiteral("storage/v0/o"));
    // The name is fully percent-encoded into the query value, so "items/a b.jpg" becomes
    // name=items%2Fa%20b.jpg.
    url.setQuery(QStringLiteral("name=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(objectPath)));
    send("POST", url, file.readAll(), [this, completion](QNetworkReply* reply) {
        // Only status 200 is success; any other status, including other 2xx codes, is reported as
        // a failure.
        const bool ok =
            !NetworkReplies::isTransportFailure(reply) && NetworkReplies::status(reply) == 200;
        complete(completion, ok ? std::nullopt : std::optional(failure(reply)));
    });
}

void RestFileStore::download(const QString& objectPath, const QString& localPath,
                             Completion completion) {
    send("GET", mediaUrl(objectPath), {}, [this, completion, localPath](QNetworkReply* reply) {
        if (NetworkReplies::isTransportFailure(reply) || NetworkReplies::status(reply) != 200) {
            complete(completion, failure(reply));
            return;
        }
        // QSaveFile writes to a temporary file and replaces localPath only on commit, so a failed
        // download leaves any earlier file as it was.
        QSaveFile file(localPath);
        const QByteArray bytes = reply->readAll();
        // A short write counts as a failure too, before commit is ever reached.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            complete(completion,
                     Failure{Failure::Files, QStringLiteral("The file cannot be written")});
            return;
        }
        complete(completion, std::nullopt);
    });
}

void RestFileStore::downloadAddress(const QString& objectPath, UrlCompletion completion) {
    // The metadata request tells whether the object exists.
    send("GET", objectUrl(objectPath), {},
         [this, completion, address = mediaUrl(objectPath)](QNetworkReply* reply) {
             const bool ok =
                 !NetworkReplies::isTransportFailure(reply) && NetworkReplies::status(reply) == 200;
             std::optional<Failure> error = ok ? std::nullopt : std::optional(failure(reply));
             // The completion goes to the scheduler directly because it also takes the address; a
             // failure gets an empty QUrl instead.
             scheduler_.onMain(
                 [completion, error, address] { completion(error, error ? QUrl() : address); });
         });
}

void RestFileStore::remove(const QString& objectPath, Completion completion) {
    send("DELETE", objectUrl(objectPath), {}, [this, objectPath, completion](QNetworkReply* reply) {
        // Nothing below the name is not a failure: it is gone either way.
        const int status =
            NetworkReplies::isTransportFailure(reply) ? 0 : NetworkReplies::status(reply);
        // A 404 means the object is already absent, so removal still succeeds.
        const bool gone = status == 200 || status == 404;
        if (!gone) {
            qCWarning(fileStoreLog)
                << "removing" << objectPath << "failed:" << failure(reply).message;
        }
        // Callers may pass no completion; the warning above is still logged.
        if (completion) {
            complete(completion, gone ? std::nullopt : std::optional(failure(reply)));
        }
    });
}

QUrl RestFileStore::objectUrl(const QString& objectPath) const {
    // Slashes are encoded too, so the whole object path stays one segment: "a/b" becomes
    // "storage/v0/o/a%2Fb".
    return serverAddress(serverUrl_, QStringLiteral("storage/v0/o/") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(objectPath)));
}

QUrl RestFileStore::mediaUrl(const QString& objectPath) const {
    QUrl url = objectUrl(objectPath);
    url.setQuery(QStringLiteral("alt=media"));
    return url;
}

void RestFileStore::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                         ReplyHandler handler) {
    // The token may arrive after this store is destroyed; the QPointer makes the request be
    // skipped then.
    tokens_.withToken([self = QPointer(this), method, url, body,
                       handler = std::move(handler)](const QString& token) {
        if (!self) {
            return;
        }
        QNetworkRequest request(url);
        // The 60-second limit is given to Qt in milliseconds, 60000.
        request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
        // With an empty token, the request goes out without an Authorization header.
        if (!token.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        }
        if (method == "POST") {
            // Every POST is an upload, and it is labelled image/jpeg whatever the file holds.
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("image/jpeg"));
        }
        QNetworkReply* reply = self->network_.sendCustomRequest(request, method, body);
        NetworkReplies::limitAnswer(reply, NetworkReplies::maxFileAnswerBytes);
        // The leading slash of the path is dropped to name the exchange in fault reports.
        const QString name = QString::fromLatin1(method) + u' ' + url.path().mid(1);
        connect(reply, &QNetworkReply::finished, self, [self, reply, handler, name] {
            // deleteLater keeps the reply valid while the handler below reads it.
            reply->deleteLater();
            // Each finished reply overwrites the fault, so lastFault_ reflects whichever exchange
            // finished last.
            self->lastFault_ = NetworkReplies::faultOf(reply, name);
            handler(reply);
        });
    });
}

void RestFileStore::complete(const Completion& completion, std::optional<Failure> error) {
    scheduler_.onMain([completion, error = std::move(error)] { completion(error); });
}
