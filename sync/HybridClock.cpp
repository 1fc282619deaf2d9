/*
 * Prints and parses clock readings as text and moves one phone's hybrid clock. tick stamps local
 * events. tickAfter stamps a change past a given stamp. observe follows readings from other phones
 * that are within the allowed lead. restore resumes from a saved reading.
 */
#include "sync/HybridClock.h"

#include <algorithm>

QString Hlc::toText() const {
    return QStringLiteral("%1.%2.%3").arg(wall).arg(counter).arg(node);
}

std::optional<Hlc> Hlc::fromText(const QString& text) {
    const qsizetype firstDot = text.indexOf(u'.');
    // A text without a second dot is rejected. The node is everything after the second dot, so
    // "1700.2.a.b" gives wall 1700, counter 2 and node "a.b".
    const qsizetype secondDot = firstDot < 0 ? -1 : text.indexOf(u'.', firstDot + 1);
    if (secondDot < 0) {
        return std::nullopt;
    }
    bool wallOk = false;
    bool counterOk = false;
    Hlc clock;
    clock.wall = text.left(firstDot).toLongLong(&wallOk);
    clock.counter = text.mid(firstDot + 1, secondDot - firstDot - 1).toLongLong(&counterOk);
    clock.node = text.mid(secondDot + 1);
    if (!wallOk || !counterOk || clock.wall < 0 || clock.counter < 0) {
        return std::nullopt;
    }
    return clock;
}

HybridClock::HybridClock(QString node, std::function<qint64()> wallMillis)
    : node_(std::move(node))
    , wallMillis_(std::move(wallMillis)) {}

Hlc HybridClock::tick() {
    const qint64 wall = wallMillis_();
    if (wall > last_.wall) {
        last_ = Hlc{wall, 0, node_};
    } else {
        last_ = Hlc{last_.wall, last_.counter + 1, node_};
    }
    return last_;
}

Hlc HybridClock::tickAfter(const Hlc& stamp) {
    const Hlc now = tick();
    // When `stamp` is ahead, the result is one count past it, but last_ stays where tick left it.
    return stamp < now ? now : Hlc{stamp.wall, stamp.counter + 1, node_};
}

void HybridClock::observe(const Hlc& seen) {
    // Only wall and counter are compared, and the node stays this phone's.
    if (seen.wall > wallMillis_() + maxLeadMillis) {
        return;
    }
    if (seen.wall > last_.wall || (seen.wall == last_.wall && seen.counter > last_.counter)) {
        last_ = Hlc{seen.wall, seen.counter, node_};
    }
}

void HybridClock::restore(const Hlc& last) {
    // Only moves forward, so restoring an older reading changes nothing.
    if (last_ < last) {
        last_ = Hlc{last.wall, last.counter, node_};
    }
}
