#pragma once

#include <QByteArray>
#include <QList>

// Reads a text/event-stream in whatever pieces the network hands over and returns each event
// once its blank line has arrived.
class EventStreamParser {
public:
    struct Event {
        QByteArray name;
        QByteArray data;
    };

    QList<Event> feed(const QByteArray& bytes);
    void reset();

private:
    QByteArray pending_;
    Event current_;
    bool hasData_ = false;
};
