#pragma once

#include <QtGlobal>

#include <algorithm>

// When a state of the lists was made, for telling which of two states is newer. The stored
// layout keeps whole seconds since 1970 (the backup's "timestamp", the setting
// "databaseTimestamp"); the milliseconds kept beside them order two states of the same second,
// which one user's phones make when they save in turn several times a second.
struct StateStamp {
    qint64 seconds = 0; // whole seconds since 1970, the fraction dropped
    qint64 millis = 0;  // milliseconds since 1970 of the same moment; 0 when not known

    static StateStamp fromMillis(qint64 millis) { return {millis / 1000, millis}; }

    // The moment in milliseconds. Milliseconds outside `seconds` (never written by an older
    // app, or left over from an earlier state) count as the start of the second.
    qint64 order() const {
        return millis >= seconds * 1000 && millis < (seconds + 1) * 1000 ? millis : seconds * 1000;
    }

    // The stamp of a state made now that replaces this one: after it even within a millisecond,
    // so the user's other phones never take the new state for the one they have.
    StateStamp next(qint64 nowMillis) const { return fromMillis(std::max(nowMillis, order() + 1)); }

    friend bool operator<(const StateStamp& a, const StateStamp& b) {
        return a.order() < b.order();
    }
};
