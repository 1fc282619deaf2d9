#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

// A small HTTP server on loopback that plays the product services in tests: it answers each
// request target with a canned status and body, after an optional delay, or hangs up without an
// answer; and it records every request it received. It closes every connection after its answer,
// and can also answer as the peers a client meets in the wild do: HTTP/1.0 without a length,
// or breaking off after the headers or in the middle of the body.
class ServiceDouble : public QObject {
    Q_OBJECT
public:
    enum class Shape {
        // HTTP/1.1 with Content-Length, then the connection is closed.
        Whole,
        // HTTP/1.0 without Content-Length: the body ends where the connection closes.
        Http10,
        // The headers announce the body, which never comes; the connection stays open.
        StallAfterHeaders,
        // The headers announce the whole body; half of it comes, then the connection closes.
        CutShort,
        // The headers, then one byte of the body every `trickleMs` (real time).
        Trickle,
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        // Close the connection without any answer (a transport error for the client).
        bool hangUp = false;
        Shape shape = Shape::Whole;
        int trickleMs = 20;
    };
    struct Request {
        QByteArray method;
        // As sent on the request line: path and query, still percent-encoded.
        QByteArray target;
        // Header names in lower case.
        QHash<QByteArray, QByteArray> headers;
    };

    ServiceDouble();

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // Targets without a reply get 404 with an empty body.
    void reply(const QByteArray& target, Reply reply) { replies_.insert(target, std::move(reply)); }
    const QList<Request>& requests() const { return requests_; }
    QList<QByteArray> requestTargets() const;

private:
    void accept();
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QByteArray, Reply> replies_;
    QList<Request> requests_;
};
