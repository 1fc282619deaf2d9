#include "platform/QtHttpClient.h"

#include "platform/Scheduler.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {
// Why a request of ours was ended early, for its transport error.
struct Ending {
    std::optional<QString> reason;
};

// Errors Qt derives from the status line (404, 500, ...): the answer itself came whole.
// Everything else (no connection, a peer that hung up or broke the protocol mid-answer, an abort)
// means there is no complete answer, whatever status line arrived before.
bool isStatusError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

HttpResponse responseOf(QNetworkReply& reply, const Ending& ending) {
    HttpResponse response;
    if (ending.reason) {
        response.transportError = ending.reason;
        return response;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error))) {
        response.transportError = reply.errorString();
        return response;
    }
    // A whole answer; without a status line it came from a protocol without one (a file).
    response.isHttp = status.isValid();
    response.statusCode = status.toInt();
    response.body = reply.readAll();
    // Qt may report an error status before it notices that the peer hung up mid-body; the
    // announced length tells. (A body Qt decoded has another length than the one announced.)
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (announced.isValid() && (encoding.isEmpty() || encoding == "identity") &&
        response.body.size() < announced.toLongLong()) {
        HttpResponse cut;
        cut.transportError = QStringLiteral("The answer was cut short (%1 of %2 bytes)")
                                 .arg(response.body.size())
                                 .arg(announced.toLongLong());
        return cut;
    }
    return response;
}
} // namespace

QtHttpClient::QtHttpClient(Scheduler& clock) : clock_(clock) {
    // Answers are never served from a disk cache of ours; the protocol's rules alone apply.
    manager_.setCache(nullptr);
}

QtHttpClient::~QtHttpClient() {
    *alive_ = false;
}

void QtHttpClient::get(const HttpRequest& request, Completion completion) {
    QMetaObject::invokeMethod(&manager_,
                              [this, request, completion = std::move(completion)]() mutable {
                                  start(request, std::move(completion));
                              });
}

void QtHttpClient::start(const HttpRequest& request, Completion completion) {
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    QNetworkReply* reply = manager_.get(networkRequest);
    auto ending = std::make_shared<Ending>();
    auto endEarly = [reply, ending](const QString& reason) {
        if (!ending->reason && reply->isRunning()) {
            ending->reason = reason;
            reply->abort();
        }
    };

    // The limit applies to what is announced and to what actually arrives.
    const qint64 maxBody = request.maxBodyBytes;
    const QString tooLarge = QStringLiteral("The answer is larger than %1 bytes").arg(maxBody);
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, reply, [reply, endEarly, maxBody, tooLarge] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxBody) {
                endEarly(tooLarge);
            }
        });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, endEarly, maxBody, tooLarge] {
        if (reply->bytesAvailable() > maxBody) {
            endEarly(tooLarge);
        }
    });

    if (request.timeout.count() > 0) {
        // The deadline holds only a guarded pointer: it may fire long after the reply is gone.
        clock_.onMainAfter(request.timeout, [endEarly, guarded = QPointer<QNetworkReply>(reply),
                                             timeout = request.timeout] {
            if (guarded) {
                endEarly(QStringLiteral("No complete answer within %1 ms").arg(timeout.count()));
            }
        });
    }

    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, ending, maxBody, tooLarge, alive = alive_, completion = std::move(completion)] {
            reply->deleteLater();
            if (!*alive) {
                return;
            }
            // The last bytes may arrive together with the end of the answer.
            if (!ending->reason && reply->bytesAvailable() > maxBody) {
                ending->reason = tooLarge;
            }
            completion(responseOf(*reply, *ending));
        });
}
