#include "sync/TableReplica.h"

#include "store/ItemIds.h"
#include "store/TableJson.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <deque>

bool TableReplica::mergeRemoval(const QString& id, const Hlc& removed) {
    const bool hadItem = items_.remove(id) > 0;
    auto known = removed_.find(id);
    if (known == removed_.end()) {
        removed_.insert(id, removed);
        return true;
    }
    if (*known < removed) {
        *known = removed;
        return true;
    }
    return hadItem;
}

bool TableReplica::mergeItem(const QString& id, const Item& item) {
    if (removed_.contains(id)) {
        return false;
    }
    auto known = items_.find(id);
    if (known == items_.end()) {
        items_.insert(id, item);
        return true;
    }
    bool changed = false;
    if (known->changed < item.changed) {
        known->fields = item.fields;
        known->changed = item.changed;
        changed = true;
    }
    if (item.created < known->created) {
        known->created = item.created;
        changed = true;
    }
    return changed;
}

bool TableReplica::merge(const TableReplica& other) {
    bool changed = false;
    for (auto it = other.removed_.cbegin(); it != other.removed_.cend(); ++it) {
        changed = mergeRemoval(it.key(), it.value()) || changed;
    }
    for (auto it = other.items_.cbegin(); it != other.items_.cend(); ++it) {
        changed = mergeItem(it.key(), it.value()) || changed;
    }
    return changed;
}

bool TableReplica::recordLocal(const Table& rows, QStringList& ids, HybridClock& clock) {
    if (ids.size() != rows.size()) {
        ids = identify(rows);
    }
    bool changed = false;
    QSet<QString> seen;
    seen.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A removed item that is back (undo) is an item made anew; so is a second row that
        // claims an id.
        if (ids[i].isEmpty() || removed_.contains(ids[i]) || seen.contains(ids[i])) {
            ids[i] = ItemIds::make();
        }
        seen.insert(ids[i]);
        auto known = items_.find(ids[i]);
        if (known == items_.end()) {
            const Hlc now = clock.tick();
            items_.insert(ids[i], Item{rows[i], now, now});
            changed = true;
        } else if (known->fields != rows[i]) {
            known->fields = rows[i];
            // The change was made after this phone saw the item, so it comes after the item's
            // clock even when that clock is far ahead of this phone's (a phone set to the future
            // made it): this phone's own clock stays where it is.
            known->changed = clock.tickAfter(known->changed);
            changed = true;
        }
    }
    QStringList gone;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        if (!seen.contains(it.key())) {
            gone << it.key();
        }
    }
    gone.sort(); // the same clocks for the same removals on every run
    for (const QString& id : std::as_const(gone)) {
        items_.remove(id);
        removed_.insert(id, clock.tick());
        changed = true;
    }
    return changed;
}

namespace {
// Ids ordered by the creation of their items, the id breaking ties.
QStringList orderedIds(const QHash<QString, TableReplica::Item>& items) {
    std::vector<std::pair<const Hlc*, const QString*>> order;
    order.reserve(items.size());
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        order.emplace_back(&it->created, &it.key());
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return *a.first != *b.first ? *a.first < *b.first : *a.second < *b.second;
    });
    QStringList ids;
    ids.reserve(qsizetype(order.size()));
    for (const auto& entry : order) {
        ids << *entry.second;
    }
    return ids;
}
} // namespace

Table TableReplica::rows(QStringList* ids) const {
    const QStringList order = orderedIds(items_);
    Table out;
    out.reserve(order.size());
    for (const QString& id : order) {
        out << items_.value(id).fields;
    }
    if (ids) {
        *ids = order;
    }
    return out;
}

QStringList TableReplica::identify(const Table& rows) const {
    QHash<QStringList, std::deque<QString>> byFields;
    for (const QString& id : orderedIds(items_)) {
        byFields[items_[id].fields].push_back(id);
    }
    QStringList ids;
    ids.reserve(rows.size());
    for (const Row& row : rows) {
        auto match = byFields.find(row);
        if (match != byFields.end() && !match->empty()) {
            ids << match->front();
            match->pop_front();
        } else {
            ids << ItemIds::make();
        }
    }
    return ids;
}

void TableReplica::dropTombstonesBefore(qint64 wallMillis) {
    for (auto it = removed_.begin(); it != removed_.end();) {
        it = it->wall < wallMillis ? removed_.erase(it) : std::next(it);
    }
}

Hlc TableReplica::latestClock() const {
    Hlc latest;
    for (const Item& item : items_) {
        latest = std::max({latest, item.created, item.changed});
    }
    for (const Hlc& removed : removed_) {
        latest = std::max(latest, removed);
    }
    return latest;
}

QJsonObject TableReplica::toJson() const {
    QJsonArray items;
    for (const QString& id : orderedIds(items_)) {
        const Item& item = items_[id];
        items.append(QJsonObject{{QStringLiteral("id"), id},
                                 {QStringLiteral("f"), QJsonArray::fromStringList(item.fields)},
                                 {QStringLiteral("c"), item.created.toText()},
                                 {QStringLiteral("m"), item.changed.toText()}});
    }
    QJsonObject gone;
    for (auto it = removed_.cbegin(); it != removed_.cend(); ++it) {
        gone.insert(it.key(), it.value().toText());
    }
    return {{QStringLiteral("items"), items}, {QStringLiteral("gone"), gone}};
}

TableReplica TableReplica::fromJson(const QJsonObject& json) {
    TableReplica replica;
    const QJsonObject gone = json.value(QStringLiteral("gone")).toObject();
    for (auto it = gone.constBegin(); it != gone.constEnd(); ++it) {
        if (const auto clock = Hlc::fromText(it.value().toString())) {
            replica.mergeRemoval(it.key(), *clock);
        }
    }
    for (const QJsonValue& value : json.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const QString id = item.value(QStringLiteral("id")).toString();
        const auto created = Hlc::fromText(item.value(QStringLiteral("c")).toString());
        const auto changed = Hlc::fromText(item.value(QStringLiteral("m")).toString());
        if (id.isEmpty() || !created || !changed) {
            continue;
        }
        const Row fields = rowFromJson(item.value(QStringLiteral("f")));
        replica.mergeItem(id, Item{fields, *created, *changed});
    }
    return replica;
}
