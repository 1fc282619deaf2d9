#pragma once

#include <QByteArray>
#include <QList>

// Reads a text/event-stream in whatever pieces the network hands over and returns each event
// once its blank line has arrived. An event (or a line) longer than the limit is never kept
// whole: the parser drops what it holds and reports the stream as overflowed, so memory stays
// bounded whatever the server sends.
class EventStreamParser {
public:
    explicit EventStreamParser(qsizetype maxEventBytes = 64 * 1024 * 1024)
        : maxEventBytes_(maxEventBytes) {}

    struct Event {
        QByteArray name;
        QByteArray data;
    };

    QList<Event> feed(const QByteArray& bytes);
    void reset();
    // An event or line ran over the limit; the stream can only be given up. Cleared by reset().
    bool overflowed() const { return overflowed_; }

private:
    bool overLimit() const;

    qsizetype maxEventBytes_;
    bool overflowed_ = false;
    QByteArray pending_;
    Event current_;
    bool hasData_ = false;
};
