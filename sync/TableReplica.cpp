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

namespace {
// Keeps `fieldChanged` empty when it says nothing beyond `changed`.
void compactClocks(TableReplica::Item& item) {
    const bool allChanged = std::all_of(item.fieldChanged.cbegin(), item.fieldChanged.cend(),
                                        [&](const Hlc& clock) { return clock == item.changed; });
    if (allChanged) {
        item.fieldChanged.clear();
    }
}
} // namespace

bool TableReplica::mergeItem(const QString& id, const Item& item) {
    if (removed_.contains(id)) {
        return false;
    }
    auto known = items_.find(id);
    if (known == items_.end()) {
        Item taken = item;
        compactClocks(taken);
        items_.insert(id, taken);
        return true;
    }
    // Field by field the later change wins; a field one side lacks is empty, as of its last
    // change.
    const Item& later = known->changed < item.changed ? item : *known;
    Item merged{{}, std::min(known->created, item.created), later.changed, {}};
    const qsizetype count = std::max(known->fields.size(), item.fields.size());
    merged.fields.reserve(count);
    merged.fieldChanged.reserve(count);
    for (qsizetype field = 0; field < count; ++field) {
        const Hlc mine = known->fieldClock(field);
        const Hlc theirs = item.fieldClock(field);
        const bool takeTheirs = mine < theirs;
        merged.fields << (takeTheirs ? item.fields : known->fields).value(field);
        merged.fieldChanged << (takeTheirs ? theirs : mine);
    }
    // Empty cells past the end of the latest version's row are not part of the item.
    while (merged.fields.size() > later.fields.size() && merged.fields.last().isEmpty()) {
        merged.fields.removeLast();
        merged.fieldChanged.removeLast();
    }
    compactClocks(merged);
    if (merged == *known) {
        return false;
    }
    *known = std::move(merged);
    return true;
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
            // The change was made after this phone saw the item, so it comes after the item's
            // clock even when that clock is far ahead of this phone's (a phone set to the future
            // made it): this phone's own clock stays where it is. Only the fields it changed
            // take the new clock.
            const Hlc now = clock.tickAfter(known->changed);
            const Row& before = known->fields;
            // A field the row no longer has is empty as of `now` (the item's `changed`).
            QList<Hlc> clocks;
            clocks.reserve(rows[i].size());
            for (qsizetype field = 0; field < rows[i].size(); ++field) {
                const bool same = field < before.size() && before[field] == rows[i][field];
                clocks << (same ? known->fieldClock(field) : now);
            }
            known->fields = rows[i];
            known->changed = now;
            known->fieldChanged = clocks;
            compactClocks(*known);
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
        QJsonObject json{{QStringLiteral("id"), id},
                         {QStringLiteral("f"), QJsonArray::fromStringList(item.fields)},
                         {QStringLiteral("c"), item.created.toText()},
                         {QStringLiteral("m"), item.changed.toText()}};
        if (!item.fieldChanged.isEmpty()) {
            // Per field its clock, "" for a field last changed at "m" (most of them).
            QJsonArray clocks;
            for (const Hlc& clock : item.fieldChanged) {
                clocks.append(clock == item.changed ? QString() : clock.toText());
            }
            json.insert(QStringLiteral("fm"), clocks);
        }
        items.append(json);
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
        QList<Hlc> fieldChanged;
        for (const QJsonValue& text : item.value(QStringLiteral("fm")).toArray()) {
            const auto clock = Hlc::fromText(text.toString());
            // A field's change is never later than the item's last change.
            fieldChanged << (clock && *clock < *changed ? *clock : *changed);
        }
        replica.mergeItem(id, Item{fields, *created, *changed, fieldChanged});
    }
    return replica;
}
