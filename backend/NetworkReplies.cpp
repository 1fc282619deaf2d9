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
    const bool broken = (code > 0 && code < 100) || code == QNetworkReply::ProtocolFailure;
    return status(reply) == 0 || broken;
}

bool NetworkReplies::isRetryable(QNetworkReply* reply) {
    const int code = status(reply);
    return isTransportFailure(reply) || code >= 500 || code == 429;
}

void NetworkReplies::abortAll(QNetworkAccessManager& network, QObject* receiver) {
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>()) {
        reply->disconnect(receiver);
        reply->abort();
    }
}
