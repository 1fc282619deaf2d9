/*
 * Keeps a mergeable list of names: each name has the clock of its last add and of its last
 * removal, and is present while the add is the strictly later one. The order is a single value
 * that only a later clock replaces. recordLocal turns the phone's current list into ticks of the
 * hybrid clock, while merge and the merge* calls fold in received state by keeping the later
 * clock. names() rebuilds the visible list from the order plus any present names it lacks, and
 * fromJson reads saved state back through the same merge rules.
 */
#include "sync/NameListReplica.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

// A name never added is absent whatever its removals say; a removal with the same clock as the add
// also makes it absent.
bool NameListReplica::contains(const QString& name) const {
    const auto added = added_.constFind(name);
    if (added == added_.cend()) {
        return false;
    }
    const auto removed = removed_.constFind(name);
    return removed == removed_.cend() || *removed < *added;
}

// Present names in the stored order come first, each once; present names the order lacks follow,
// sorted by add clock and then by name. Example: order [b], with a added at 5, b at 3 and c at 4:
// the result is [b, c, a].
TextList NameListReplica::names() const {
    TextList out;
    QSet<QString> listed;
    for (const QString& name : order_) {
        if (contains(name) && !listed.contains(name)) {
            listed.insert(name);
            out << name;
        }
    }
    std::vector<std::pair<const Hlc*, const QString*>> rest;
    for (auto it = added_.cbegin(); it != added_.cend(); ++it) {
        if (!listed.contains(it.key()) && contains(it.key())) {
            rest.emplace_back(&it.value(), &it.key());
        }
    }
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
        return *a.first != *b.first ? *a.first < *b.first : *a.second < *b.second;
    });
    for (const auto& entry : rest) {
        out << *entry.second;
    }
    return out;
}

bool NameListReplica::recordLocal(const TextList& list, HybridClock& clock) {
    bool changed = false;
    TextList unique;
    QSet<QString> listed;
    for (const QString& name : list) {
        if (!listed.contains(name)) {
            listed.insert(name);
            unique << name;
        }
    }
    for (const QString& name : std::as_const(unique)) {
        if (!contains(name)) {
            // The add is ticked after the name's removal clock (a default clock when it was never
            // removed), so it wins and the name reads as present.
            added_.insert(name, clock.tickAfter(removed_.value(name)));
            changed = true;
        }
    }
    QStringList gone;
    for (auto it = added_.cbegin(); it != added_.cend(); ++it) {
        if (!listed.contains(it.key()) && contains(it.key())) {
            gone << it.key();
        }
    }
    // Sorting first makes the ticks independent of hash order.
    gone.sort();
    for (const QString& name : std::as_const(gone)) {
        removed_.insert(name, clock.tickAfter(added_.value(name)));
        changed = true;
    }
    // A name appended by a fresh add already comes last in names(), so it needs no order tick;
    // only other changes of position rewrite the order.
    if (names() != unique) {
        order_ = unique;
        orderClock_ = clock.tickAfter(orderClock_);
        changed = true;
    }
    return changed;
}

// Only a strictly later clock replaces the known one; an equal or older clock returns false.
// Removals follow the same rule.
bool NameListReplica::mergeAdded(const QString& name, const Hlc& clock) {
    auto known = added_.find(name);
    if (known == added_.end()) {
        added_.insert(name, clock);
        return true;
    }
    if (*known < clock) {
        *known = clock;
        return true;
    }
    return false;
}

bool NameListReplica::mergeRemoved(const QString& name, const Hlc& clock) {
    auto known = removed_.find(name);
    if (known == removed_.end()) {
        removed_.insert(name, clock);
        return true;
    }
    if (*known < clock) {
        *known = clock;
        return true;
    }
    return false;
}

// Orders are never combined: the whole list is taken or ignored.
bool NameListReplica::mergeOrder(const TextList& order, const Hlc& clock) {
    if (orderClock_ < clock) {
        order_ = order;
        orderClock_ = clock;
        return true;
    }
    return false;
}

// Each merge call stands before `|| changed` so that it runs even after an earlier change.
bool NameListReplica::merge(const NameListReplica& other) {
    bool changed = false;
    for (auto it = other.added_.cbegin(); it != other.added_.cend(); ++it) {
        changed = mergeAdded(it.key(), it.value()) || changed;
    }
    for (auto it = other.removed_.cbegin(); it != other.removed_.cend(); ++it) {
        changed = mergeRemoved(it.key(), it.value()) || changed;
    }
    return mergeOrder(other.order_, other.orderClock_) || changed;
}

// Only absent names lose their removal; a name re-added after it keeps both clocks.
void NameListReplica::dropTombstonesBefore(qint64 wallMillis) {
    for (auto it = removed_.begin(); it != removed_.end();) {
        // A removal is forgotten together with the add it undid.
        if (it->wall < wallMillis && !contains(it.key())) {
            added_.remove(it.key());
            it = removed_.erase(it);
        } else {
            ++it;
        }
    }
}

Hlc NameListReplica::latestClock() const {
    Hlc latest = orderClock_;
    for (const Hlc& clock : added_) {
        latest = std::max(latest, clock);
    }
    for (const Hlc& clock : removed_) {
        latest = std::max(latest, clock);
    }
    return latest;
}

namespace {
QJsonObject clocksToJson(const QHash<QString, Hlc>& clocks) {
    QJsonObject json;
    for (auto it = clocks.cbegin(); it != clocks.cend(); ++it) {
        json.insert(it.key(), it.value().toText());
    }
    return json;
}
} // namespace

QJsonObject NameListReplica::toJson() const {
    return {{QStringLiteral("added"), clocksToJson(added_)},
            {QStringLiteral("gone"), clocksToJson(removed_)},
            {QStringLiteral("order"), QJsonArray::fromStringList(order_)},
            {QStringLiteral("orderClock"), orderClock_.toText()}};
}

// Entries whose clock text does not parse are skipped, and the order is taken only if its clock
// parses and is later than the fresh replica's.
NameListReplica NameListReplica::fromJson(const QJsonObject& json) {
    NameListReplica replica;
    const auto read = [](const QJsonValue& value, auto merge) {
        const QJsonObject clocks = value.toObject();
        for (auto it = clocks.constBegin(); it != clocks.constEnd(); ++it) {
            if (const auto clock = Hlc::fromText(it.value().toString())) {
                merge(it.key(), *clock);
            }
        }
    };
    read(json.value(QStringLiteral("added")),
         [&](const QString& name, const Hlc& clock) { replica.mergeAdded(name, clock); });
    read(json.value(QStringLiteral("gone")),
         [&](const QString& name, const Hlc& clock) { replica.mergeRemoved(name, clock); });
    TextList order;
    for (const QJsonValue& name : json.value(QStringLiteral("order")).toArray()) {
        order << name.toString();
    }
    if (const auto clock = Hlc::fromText(json.value(QStringLiteral("orderClock")).toString())) {
        replica.mergeOrder(order, *clock);
    }
    return replica;
}
