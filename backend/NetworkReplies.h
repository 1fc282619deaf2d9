#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>

// How a finished reply of Qt Network ended, in the terms the backend clients act on.
namespace NetworkReplies {

// The HTTP status, or 0 when no status line arrived.
int status(QNetworkReply* reply);
// No whole answer came back: nothing arrived, the connection broke (also after the status line,
// so a body cut short is never taken as an answer) or the transfer timed out.
bool isTransportFailure(QNetworkReply* reply);
// Worth trying again later: a transport failure, the server busy or stopping, or rate limited.
bool isRetryable(QNetworkReply* reply);

// Aborts every reply of `network` after cutting it off from `receiver`, so nothing of a client
// that is going away runs while its replies end.
void abortAll(QNetworkAccessManager& network, QObject* receiver);

} // namespace NetworkReplies
