/*
 * Splits the fed bytes into lines and builds events from their "event" and "data" fields, skipping
 * comment lines and any other field. When one event, or one line still waiting for its newline,
 * passes the limit, everything the parser holds is dropped. From then on every feed returns
 * nothing until reset() is called.
 */
#include "backend/EventStreamParser.h"

QList<EventStreamParser::Event> EventStreamParser::feed(const QByteArray& bytes) {
    QList<Event> events;
    if (overflowed_) {
        return events;
    }
    // Bytes after the last newline stay in pending_ until a later feed completes their line.
    pending_ += bytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = pending_.indexOf('\n', start);
        if (end < 0) {
            break;
        }
        QByteArray line = pending_.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            // A blank line ends the event; one without data (only comments) is no event.
            if (hasData_ || !current_.name.isEmpty()) {
                events.append(std::move(current_));
            }
            current_ = {};
            hasData_ = false;
            continue;
        }
        if (line.startsWith(':')) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray field = colon < 0 ? line : line.left(colon);
        // A line without a colon is a field with an empty value, so a bare "event" line clears the
        // name.
        QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
        if (value.startsWith(' ')) {
            value.remove(0, 1);
        }
        if (field == "event") {
            current_.name = value;
        } else if (field == "data") {
            // Data lines are joined with a newline: "data: a" followed by "data: b" gives "a\nb".
            if (hasData_) {
                current_.data += '\n';
            }
            current_.data += value;
            hasData_ = true;
            if (current_.data.size() > maxEventBytes_) {
                // Stops reading further lines. The oversized data stays in current_, so the
                // overLimit() check below sets the overflow.
                break;
            }
        }
    }
    pending_.remove(0, start);
    if (overLimit()) {
        // What was complete before the overflow is still handed over.
        pending_.clear();
        current_ = {};
        hasData_ = false;
        overflowed_ = true;
    }
    return events;
}

// Counting pending_ also catches a single line that never ends and grows past the limit.
bool EventStreamParser::overLimit() const {
    // The event so far plus the line that may still belong to it.
    return current_.data.size() + current_.name.size() + pending_.size() > maxEventBytes_;
}

void EventStreamParser::reset() {
    overflowed_ = false;
    pending_.clear();
    current_ = {};
    hasData_ = false;
}
