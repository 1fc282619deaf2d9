/*
 * Runs the loopback HTTP double: the constructor listens on a free port, accept adopts each new
 * socket, and serve collects its bytes until the request head is complete, then records the
 * request and writes the canned reply for its target. Replies are written at once or after delayMs
 * on the event loop, so a test must keep that loop running to receive them.
 */
#include "tests/lookup/ServiceDouble.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

ServiceDouble::ServiceDouble() {
    connect(&server_, &QTcpServer::newConnection, this, &ServiceDouble::accept);
    // Port 0 lets the system pick a free port, which baseUrl reads back, so tests never depend on
    // a fixed port.
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        qFatal("the service double cannot listen on loopback");
    }
}

QString ServiceDouble::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

QList<QByteArray> ServiceDouble::requestTargets() const {
    QList<QByteArray> targets;
    for (const Request& request : requests_) {
        targets.append(request.target);
    }
    return targets;
}

void ServiceDouble::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Parenting to the double deletes any sockets still open when the double is destroyed.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ServiceDouble::serve(QTcpSocket* socket) {
    // GET requests have no body: the request ends with the blank line after the headers.
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffered", buffered);
        return;
    }
    socket->setProperty("buffered", QByteArray());
    // Splitting on newline leaves a carriage return at the end of each line; the trimmed calls
    // below remove it.
    const QList<QByteArray> lines = buffered.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    requests_.append(request);

    const Reply reply = replies_.value(request.target, Reply{404, {}, 0, false});
    // The QPointer becomes null if the socket is deleted during the delay, so a late answer is
    // dropped.
    QPointer<QTcpSocket> target(socket);
    auto answer = [target, reply] {
        if (!target) {
            return;
        }
        if (reply.hangUp) {
            target->abort();
            return;
        }
        const QByteArray status = QByteArray::number(reply.status) + " Canned\r\n";
        const QByteArray length = "Content-Length: " + QByteArray::number(reply.body.size()) +
                                  "\r\nConnection: close\r\n";
        // HTTP/1.0 sends no Content-Length, so the client can only find the end of the body when
        // the connection closes.
        if (reply.shape == Shape::Http10) {
            target->write("HTTP/1.0 " + status + "Content-Type: application/json\r\n\r\n" +
                          reply.body);
            target->disconnectFromHost();
            return;
        }
        target->write("HTTP/1.1 " + status + "Content-Type: application/json\r\n" + length +
                      "\r\n");
        switch (reply.shape) {
        case Shape::Whole:
        case Shape::Http10:
            target->write(reply.body);
            target->disconnectFromHost();
            break;
        case Shape::StallAfterHeaders:
            break;
        case Shape::CutShort:
            target->write(reply.body.left(reply.body.size() / 2));
            target->disconnectFromHost();
            break;
        case Shape::Trickle: {
            auto* timer = new QTimer(target);
            // The counter is shared so that each timeout advances it: a 4-byte body sends bytes 0
            // to 3 on four ticks and closes on the fifth.
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, target, [target, timer, sent, reply] {
                if (*sent < reply.body.size()) {
                    target->write(reply.body.mid((*sent)++, 1));
                } else {
                    timer->stop();
                    target->disconnectFromHost();
                }
            });
            timer->start(reply.trickleMs);
            break;
        }
        }
    };
    if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this, answer);
    } else {
        answer();
    }
}
