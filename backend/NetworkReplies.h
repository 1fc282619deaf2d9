#pragma once

#include "backend/ServerFault.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <optional>

// How a finished reply of Qt Network ended, in the terms the backend clients act on.
namespace NetworkReplies {

// The largest answers the clients take, sized from what the server can hold. A node the app reads
// is bounded by what is written there: a backup written whole in one /db body (16 MB) plus the
// children written beside it, or a message queue (16 MB as JSON); its JSON may come back longer
// than it went in (the server escapes what the client sent raw). Four bodies' worth covers both.
inline constexpr qint64 maxDatabaseAnswerBytes = 64 * 1024 * 1024;
// One event of a stream: the first put carries the whole watched node.
inline constexpr qint64 maxEventBytes = maxDatabaseAnswerBytes;
// The auth routes answer tokens and codes: a few KB.
inline constexpr qint64 maxAuthAnswerBytes = 1024 * 1024;
// A stored object is at most 20 MB; its metadata a few hundred bytes.
inline constexpr qint64 maxFileAnswerBytes = 21 * 1024 * 1024;

// Ends `reply` once the length it announces, or what waits in it unread, exceeds `maxBytes`, so
// that a hostile or broken server cannot fill the client's memory. The reply then finishes as a
// transport failure that wasTooLarge() recognises.
void limitAnswer(QNetworkReply* reply, qint64 maxBytes);
bool wasTooLarge(QNetworkReply* reply);

// What went wrong with a finished reply (`request` names it: "GET db/a.json"), or nothing when it
// is an answer the client acts on (a success, or a refusal the protocol defines).
std::optional<ServerFault> faultOf(QNetworkReply* reply, const QString& request);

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
