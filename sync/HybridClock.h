#pragma once

#include <QString>

#include <compare>
#include <functional>
#include <optional>

// A hybrid logical clock reading: wall time in milliseconds, a counter for events within one
// millisecond (or while the wall clock lags behind a clock seen earlier), and the node that made
// it as the final tie-break. Readings of different nodes never compare equal.
struct Hlc {
    qint64 wall = 0;
    qint64 counter = 0;
    QString node;

    bool isNull() const { return wall == 0 && counter == 0 && node.isEmpty(); }
    friend std::strong_ordering operator<=>(const Hlc& a, const Hlc& b) {
        if (auto order = a.wall <=> b.wall; order != 0) {
            return order;
        }
        if (auto order = a.counter <=> b.counter; order != 0) {
            return order;
        }
        const int text = QString::compare(a.node, b.node);
        return text < 0   ? std::strong_ordering::less
               : text > 0 ? std::strong_ordering::greater
                          : std::strong_ordering::equal;
    }
    friend bool operator==(const Hlc& a, const Hlc& b) = default;

    // "wall.counter.node", the node last since it may hold any character but none of the
    // digits' separators before it.
    QString toText() const;
    static std::optional<Hlc> fromText(const QString& text);
};

// The clock of one phone. Local events tick it; clocks seen in received changes advance it, so
// a change made after seeing another is ordered after it whatever the two wall clocks say. A
// clock more than `maxLead` ahead of this phone's wall time does not drag this clock along (a
// phone set to 2100 must not stamp every later change of the family with 2100).
class HybridClock {
public:
    static constexpr qint64 maxLeadMillis = 60LL * 60 * 1000;

    HybridClock(QString node, std::function<qint64()> wallMillis);

    const QString& node() const { return node_; }
    // A reading for an event of this phone, after every reading made or seen before.
    Hlc tick();
    // A reading for a change of something last stamped `stamp`: after both, even when `stamp` is
    // too far ahead to follow (a phone set to the future made it), so the change still counts;
    // this clock itself does not move there.
    Hlc tickAfter(const Hlc& stamp);
    void observe(const Hlc& seen);
    const Hlc& last() const { return last_; }
    void restore(const Hlc& last);

private:
    QString node_;
    std::function<qint64()> wallMillis_;
    Hlc last_;
};
