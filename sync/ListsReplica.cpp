/*
 * Maps the user's lists between a MealPlanSnapshot read from the files and mergeable replicas.
 * identify gives loaded rows their ids, recordLocal stamps this phone's edits, merge takes in
 * another replica, and applyTo writes back only what the replica knows. Each operation runs over
 * the six member replicas in the same order and reports a change if any of them changed. The
 * history is one value whose higher clock wins as a whole.
 */
#include "sync/ListsReplica.h"

#include "store/TableJson.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace {

// "Never heard of" means no items and no removals at all.
bool isEmpty(const TableReplica& table) {
    return table.items().isEmpty() && table.removed().isEmpty();
}
// A name list also needs a null order clock to count as empty, which is why takeIn stamps its
// order with a non-null clock.
bool isEmpty(const NameListReplica& names) {
    return names.added().isEmpty() && names.removed().isEmpty() && names.orderClock().isNull();
}

// Lists from before the replica: the same rows give the same ids on every phone.
QStringList takeIn(TableReplica& table, const QString& list, const Table& rows) {
    // The id hashes the list name, the row's occurrence among identical rows, and its cells. Two
    // equal "milk" rows get occurrences 0 and 1 and so two different ids, and every phone derives
    // the same twelve characters.
    QStringList ids;
    QHash<QStringList, int> seen;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // operator++ returns the earlier count, so the first copy of a row gets 0.
        const int occurrence = seen[rows[i]]++;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QStringLiteral("%1\n%2\n%3")
                         .arg(list)
                         .arg(occurrence)
                         .arg(rows[i].join(u'\n'))
                         .toUtf8());
        const QString id =
            QString::fromLatin1(hash.result().toBase64(QByteArray::Base64UrlEncoding).left(12));
        // Wall 0 and an empty node make this clock the same on every phone, and any stamped edit
        // with a later wall time wins over it.
        const Hlc earliest{0, i, QString()};
        table.mergeItem(id, TableReplica::Item{rows[i], earliest, Hlc{}});
        ids << id;
    }
    return ids;
}

void takeIn(NameListReplica& names, const TextList& list) {
    for (const QString& name : list) {
        names.mergeAdded(name, Hlc{});
    }
    // The node " " keeps this clock from being null, so the list no longer counts as empty after
    // being taken in.
    names.mergeOrder(list, Hlc{0, 0, QStringLiteral(" ")});
}

TextList withNoSectionFirst(TextList sections) {
    // Every "[none]" collapses into one at the front. A list without it is returned unchanged.
    if (sections.removeAll(noSection) > 0) {
        sections.prepend(noSection);
    }
    return sections;
}

} // namespace

void ListsReplica::identify(MealPlanSnapshot& loaded) {
    // An empty replica is seeded from the loaded rows; otherwise the rows are matched to the ids
    // the replica already has.
    loaded.shoppingIds = isEmpty(shopping)
                             ? takeIn(shopping, QStringLiteral("shopping"), loaded.shoppingList)
                             : shopping.identify(loaded.shoppingList);
    loaded.fridgeIds = isEmpty(fridge) ? takeIn(fridge, QStringLiteral("fridge"), loaded.fridgeList)
                                       : fridge.identify(loaded.fridgeList);
    const std::pair<NameListReplica*, const TextList*> names[] = {
        {&stores, &loaded.stores},
        {&shoppingSections, &loaded.shoppingSections},
        {&fridgeSections, &loaded.fridgeSections},
        {&suggestions, &loaded.shoppingSuggestions},
    };
    // Name lists carry no ids, so a list the replica already knows needs nothing here.
    for (const auto& [replica, list] : names) {
        if (isEmpty(*replica)) {
            takeIn(*replica, *list);
        }
    }
    // The clock stays null, so this seeded history is not written by applyTo, and any stamped
    // history from another replica replaces it on merge.
    if (historyClock.isNull() && history.isEmpty()) {
        history = loaded.oldShoppingList;
    }
}

bool ListsReplica::recordLocal(MealPlanSnapshot& state, HybridClock& clock) {
    bool changed = shopping.recordLocal(state.shoppingList, state.shoppingIds, clock);
    changed = fridge.recordLocal(state.fridgeList, state.fridgeIds, clock) || changed;
    changed = stores.recordLocal(state.stores, clock) || changed;
    changed = shoppingSections.recordLocal(state.shoppingSections, clock) || changed;
    changed = fridgeSections.recordLocal(state.fridgeSections, clock) || changed;
    changed = suggestions.recordLocal(state.shoppingSuggestions, clock) || changed;
    // The history is compared as a whole. tickAfter puts the new clock past the old stamp even
    // when that stamp came from a phone whose clock is ahead.
    if (history != state.oldShoppingList) {
        history = state.oldShoppingList;
        historyClock = clock.tickAfter(historyClock);
        changed = true;
    }
    return changed;
}

bool ListsReplica::merge(const ListsReplica& other) {
    bool changed = shopping.merge(other.shopping);
    changed = fridge.merge(other.fridge) || changed;
    changed = stores.merge(other.stores) || changed;
    changed = shoppingSections.merge(other.shoppingSections) || changed;
    changed = fridgeSections.merge(other.fridgeSections) || changed;
    changed = suggestions.merge(other.suggestions) || changed;
    // Equal clocks keep this replica's history, so merging both ways ends with the same value.
    if (historyClock < other.historyClock) {
        history = other.history;
        historyClock = other.historyClock;
        changed = true;
    }
    return changed;
}

void ListsReplica::applyTo(MealPlanSnapshot& state) const {
    // Lists the replica has never heard of keep what the files gave `state`.
    if (!isEmpty(shopping)) {
        state.shoppingList = shopping.rows(&state.shoppingIds);
    }
    if (!isEmpty(fridge)) {
        state.fridgeList = fridge.rows(&state.fridgeIds);
    }
    if (!isEmpty(stores)) {
        state.stores = stores.names();
    }
    // A section list is never left empty: "[none]" at least stays, first.
    if (!isEmpty(shoppingSections) && !shoppingSections.names().isEmpty()) {
        state.shoppingSections = withNoSectionFirst(shoppingSections.names());
    }
    if (!isEmpty(fridgeSections) && !fridgeSections.names().isEmpty()) {
        state.fridgeSections = withNoSectionFirst(fridgeSections.names());
    }
    if (!isEmpty(suggestions)) {
        state.shoppingSuggestions = suggestions.names();
    }
    if (!historyClock.isNull()) {
        state.oldShoppingList = history;
    }
}

// The history keeps no removals, so it has nothing to drop.
void ListsReplica::dropTombstonesBefore(qint64 wallMillis) {
    shopping.dropTombstonesBefore(wallMillis);
    fridge.dropTombstonesBefore(wallMillis);
    stores.dropTombstonesBefore(wallMillis);
    shoppingSections.dropTombstonesBefore(wallMillis);
    fridgeSections.dropTombstonesBefore(wallMillis);
    suggestions.dropTombstonesBefore(wallMillis);
}

Hlc ListsReplica::latestClock() const {
    // The clock to move past after a merge or restore; std::max picks it with the Hlc ordering.
    return std::max({shopping.latestClock(), fridge.latestClock(), stores.latestClock(),
                     shoppingSections.latestClock(), fridgeSections.latestClock(),
                     suggestions.latestClock(), historyClock});
}

QJsonObject ListsReplica::toJson() const {
    return {{QStringLiteral("shopping"), shopping.toJson()},
            {QStringLiteral("fridge"), fridge.toJson()},
            {QStringLiteral("stores"), stores.toJson()},
            {QStringLiteral("shoppingSections"), shoppingSections.toJson()},
            {QStringLiteral("fridgeSections"), fridgeSections.toJson()},
            {QStringLiteral("suggestions"), suggestions.toJson()},
            {QStringLiteral("history"), tableToJson(history)},
            {QStringLiteral("historyClock"), historyClock.toText()}};
}

ListsReplica ListsReplica::fromJson(const QJsonObject& json) {
    ListsReplica replica;
    replica.shopping = TableReplica::fromJson(json.value(QStringLiteral("shopping")).toObject());
    replica.fridge = TableReplica::fromJson(json.value(QStringLiteral("fridge")).toObject());
    replica.stores = NameListReplica::fromJson(json.value(QStringLiteral("stores")).toObject());
    replica.shoppingSections =
        NameListReplica::fromJson(json.value(QStringLiteral("shoppingSections")).toObject());
    replica.fridgeSections =
        NameListReplica::fromJson(json.value(QStringLiteral("fridgeSections")).toObject());
    replica.suggestions =
        NameListReplica::fromJson(json.value(QStringLiteral("suggestions")).toObject());
    // The history is read only with a readable clock; otherwise both stay default, as in an empty
    // replica.
    if (const auto clock = Hlc::fromText(json.value(QStringLiteral("historyClock")).toString())) {
        replica.historyClock = *clock;
        replica.history = tableFromJson(json.value(QStringLiteral("history")));
    }
    return replica;
}
