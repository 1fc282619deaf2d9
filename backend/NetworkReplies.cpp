/*
 * Classifies finished Qt Network replies into the backend's fault kinds and caps how much a reply
 * may deliver. limitAnswer() marks an oversized reply with a dynamic property before aborting it.
 * faultOf() checks that mark first, so the abort it caused is reported as TooLarge rather than as
 * a broken connection. After that it tests for malformed answers, missing answers and error
 * statuses, in that order.
 */
#include "backend/NetworkReplies.h"

int NetworkReplies::status(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

bool NetworkReplies::isTransportFailure(QNetworkReply* reply) {
    // Errors that Qt derives from an HTTP status (400 becomes a "protocol" error, 407 a proxy
    // one) are answers; the connection breaking or timing out, also after the status line, and a
    // malformed answer are not.
    const int code = int(reply->error());
    // NetworkError values from 1 to 99 are Qt's connection-level errors, such as refused, closed
    // or timed out. ProtocolFailure is a malformed answer.
    const bool broken = (code > 0 && code < 100) || code == QNetworkReply::ProtocolFailure;
    // A reply without a status line counts as a failure, whatever its error code.
    return status(reply) == 0 || broken;
}

bool NetworkReplies::isRetryable(QNetworkReply* reply) {
    const int code = status(reply);
    // A 429 or any 5xx status is retryable; other 4xx statuses are not.
    return isTransportFailure(reply) || code >= 500 || code == 429;
}

void NetworkReplies::abortAll(QNetworkAccessManager& network, QObject* receiver) {
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>()) {
        // Disconnecting first keeps the receiver's finished handlers from running for the aborted
        // replies.
        reply->disconnect(receiver);
        reply->abort();
    }
}

namespace {
const char* const tooLargeProperty = "kestrovaTooLarge";
}

void NetworkReplies::limitAnswer(QNetworkReply* reply, qint64 maxBytes) {
    const auto endIfOver = [reply, maxBytes](qint64 bytes) {
        // Only a running reply is aborted. The property records the limit, both as the mark and
        // for the message in faultOf().
        if (bytes > maxBytes && reply->isRunning()) {
            reply->setProperty(tooLargeProperty, maxBytes);
            reply->abort();
        }
    };
    // The announced Content-Length is checked as soon as the headers arrive, so an oversized reply
    // ends before its body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, endIfOver] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            endIfOver(length.toLongLong());
        }
    });
    // bytesAvailable() counts only the data still buffered unread; whatever the owner has already
    // read no longer counts toward the limit.
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, endIfOver] { endIfOver(reply->bytesAvailable()); });
}

bool NetworkReplies::wasTooLarge(QNetworkReply* reply) {
    return reply->property(tooLargeProperty).isValid();
}

std::optional<ServerFault> NetworkReplies::faultOf(QNetworkReply* reply, const QString& request) {
    const int code = status(reply);
    if (wasTooLarge(reply)) {
        return ServerFault{ServerFault::TooLarge, code, request,
                           QStringLiteral("more than %1 bytes")
                               .arg(reply->property(tooLargeProperty).toLongLong())};
    }
    switch (reply->error()) {
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolFailure:
        return ServerFault{ServerFault::Malformed, code, request, reply->errorString()};
    default:
        break;
    }
    if (isTransportFailure(reply)) {
        return ServerFault{ServerFault::NoAnswer, code, request, reply->errorString()};
    }
    if (code >= 500 || code == 429) {
        return ServerFault{ServerFault::ErrorStatus, code, request, {}};
    }
    if (code >= 300 && code <= 399) {
        // Only a redirect within the server is followed; one to elsewhere is no answer.
        return ServerFault{ServerFault::Malformed, code, request,
                           QStringLiteral("a redirect to another origin, not followed")};
    }
    // Every other status, 2xx and non-429 4xx alike, is an answer for the caller to interpret.
    return std::nullopt;
}
