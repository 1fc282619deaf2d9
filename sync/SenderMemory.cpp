/*
 * Turns messages that carry only list contents, without ids or clocks, into replica changes by
 * comparing each one with what the same sender sent last. Per sender, a SenderLists keeps the last
 * tables with the ids given to their rows, the last names lists, and the kinds seen so far.
 * mergePlainPayload decodes one payload and diffs it against that memory through mergeRows or
 * mergeNames. It records adds, edits and removals in the replica with clocks built from the
 * message timestamp, then replaces the memory with the payload.
 */
#include "sync/SenderMemory.h"

#include "store/TableJson.h"
#include "store/TextFormat.h"
#include "sync/ChangePayloads.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>

#include <deque>

namespace {

TextList listFromJson(const QJsonValue& value) {
    TextList names;
    for (const QJsonValue& name : value.toArray()) {
        names << name.toString();
    }
    return names;
}

// The id depends only on the sender, the timestamp, the row and its occurrence, so merging the
// same message again yields the same ids.
QString derivedId(const QString& sender, qint64 timestamp, const Row& row, int occurrence) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QStringLiteral("%1\n%2\n%3\n%4")
                     .arg(sender)
                     .arg(timestamp)
                     .arg(occurrence)
                     .arg(row.join(u'\n'))
                     .toUtf8());
    return QString::fromLatin1(hash.result().toBase64(QByteArray::Base64UrlEncoding).left(12));
}

// Ids for `rows` against what the sender sent last (`before`, `beforeIds`) and what this phone
// has (`replica`); records the edits, additions and removals in `replica`.
QStringList mergeRows(const Table& rows, const Table& before, const QStringList& beforeIds,
                      const QString& sender, qint64 timestamp, TableReplica& replica) {
    // Every change within one call gets the message time with a rising counter, under a node named
    // after the sender, so no two of these clocks are equal.
    qint64 counter = 0;
    const QString node = QStringLiteral("sender:") + sender;
    const auto nextClock = [&] { return Hlc{timestamp, counter++, node}; };

    std::vector<bool> used(before.size(), false);
    QHash<QStringList, std::deque<qsizetype>> byRow;
    QHash<QString, std::deque<qsizetype>> byName;
    for (qsizetype i = 0; i < before.size(); ++i) {
        byRow[before[i]].push_back(i);
        byName[before[i].value(0)].push_back(i);
    }
    // Pops entries from the front of the key's queue until an unused one turns up; popped entries
    // are never seen again, and -1 means none is left.
    const auto take = [&](auto& index, const auto& key) -> qsizetype {
        auto queue = index.find(key);
        while (queue != index.end() && !queue->empty()) {
            const qsizetype at = queue->front();
            queue->pop_front();
            if (!used[at]) {
                used[at] = true;
                return at;
            }
        }
        return -1;
    };

    QStringList ids(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (const qsizetype at = take(byRow, rows[i]); at >= 0) {
            ids[i] = beforeIds.value(at);
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!ids[i].isEmpty()) {
            continue;
        }
        // A still-free old row with the same first field counts as edited. Example: before [milk,
        // 1] with id a, now [milk, 2]: the row gets id a, and the edit's clock lands on field 1
        // only.
        if (const qsizetype at = take(byName, rows[i].value(0)); at >= 0) {
            ids[i] = beforeIds.value(at);
            const Hlc clock = nextClock();
            const auto known = replica.items().constFind(ids[i]);
            // Only the fields the sender changed are its edit; the others stay as they are here.
            QList<Hlc> fieldChanged;
            for (qsizetype field = 0; field < rows[i].size(); ++field) {
                // Fields past the end of the old row count as changed.
                const bool same = field < before[at].size() && before[at][field] == rows[i][field];
                fieldChanged << (same ? Hlc{} : clock);
            }
            // An item this phone already knows keeps its created clock.
            replica.mergeItem(
                ids[i], TableReplica::Item{rows[i],
                                           known == replica.items().cend() ? clock : known->created,
                                           clock, fieldChanged});
        }
    }
    // New to this sender: an equal row this phone has and the sender did not claim, else new.
    QHash<QStringList, std::deque<QString>> mine;
    QStringList ownIds;
    // These are this phone's rows that no matched row claimed, grouped by content; each id is
    // handed out at most once.
    const Table own = replica.rows(&ownIds);
    QSet<QString> claimed(ids.cbegin(), ids.cend());
    for (qsizetype i = 0; i < own.size(); ++i) {
        if (!claimed.contains(ownIds[i])) {
            mine[own[i]].push_back(ownIds[i]);
        }
    }
    QHash<QStringList, int> occurrences;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Every row is counted, matched or not, so two equal new rows get different derived ids.
        const int occurrence = occurrences[rows[i]]++;
        if (!ids[i].isEmpty()) {
            if (!replica.items().contains(ids[i]) && !replica.removed().contains(ids[i])) {
                // Known from the sender's last lists but not here (yet): it exists.
                replica.mergeItem(ids[i], TableReplica::Item{rows[i], nextClock(), Hlc{}});
            }
            continue;
        }
        // An equal unclaimed row already here lends its id without any change to the replica,
        // rather than being duplicated.
        auto equal = mine.find(rows[i]);
        if (equal != mine.end() && !equal->empty()) {
            ids[i] = equal->front();
            equal->pop_front();
            continue;
        }
        ids[i] = derivedId(sender, timestamp, rows[i], occurrence);
        replica.mergeItem(ids[i], TableReplica::Item{rows[i], nextClock(), Hlc{}});
    }
    // An old row that nothing matched was dropped by the sender, so each such row with an id
    // becomes a removal.
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!used[i] && !beforeIds.value(i).isEmpty()) {
            replica.mergeRemoval(beforeIds[i], nextClock());
        }
    }
    return ids;
}

// A names list of the sender against what it sent last: new names are added, names it dropped
// are removed (unless `addOnly`), and its order counts as changed when it differs.
void mergeNames(const TextList& names, const TextList& before, bool knownBefore,
                const QString& sender, qint64 timestamp, bool addOnly, NameListReplica& replica) {
    qint64 counter = 0;
    const QString node = QStringLiteral("sender:") + sender;
    const auto nextClock = [&] { return Hlc{timestamp, counter++, node}; };
    for (const QString& name : names) {
        // A name the sender listed before is not added again, so a removal made here stands while
        // the sender still lists it.
        if (!before.contains(name) && !replica.contains(name)) {
            replica.mergeAdded(name, nextClock());
        }
    }
    // Without the sender's previous list, a missing name proves nothing, so only additions count.
    if (addOnly || !knownBefore) {
        return;
    }
    for (const QString& name : before) {
        if (!names.contains(name) && replica.contains(name)) {
            replica.mergeRemoved(name, nextClock());
        }
    }
    // The sender's list is offered as the order, and it is taken only if its clock is later than
    // the replica's order clock.
    if (names != before) {
        replica.mergeOrder(names, nextClock());
    }
}

} // namespace

QJsonObject SenderLists::toJson() const {
    return {{QStringLiteral("shopping"), tableToJson(shopping)},
            {QStringLiteral("shoppingIds"), QJsonArray::fromStringList(shoppingIds)},
            {QStringLiteral("fridge"), tableToJson(fridge)},
            {QStringLiteral("fridgeIds"), QJsonArray::fromStringList(fridgeIds)},
            {QStringLiteral("stores"), QJsonArray::fromStringList(stores)},
            {QStringLiteral("shoppingSections"), QJsonArray::fromStringList(shoppingSections)},
            {QStringLiteral("fridgeSections"), QJsonArray::fromStringList(fridgeSections)},
            {QStringLiteral("known"), QJsonArray::fromStringList(known)}};
}

SenderLists SenderLists::fromJson(const QJsonObject& json) {
    SenderLists lists;
    lists.shopping = tableFromJson(json.value(QStringLiteral("shopping")));
    lists.shoppingIds = listFromJson(json.value(QStringLiteral("shoppingIds")));
    lists.fridge = tableFromJson(json.value(QStringLiteral("fridge")));
    lists.fridgeIds = listFromJson(json.value(QStringLiteral("fridgeIds")));
    lists.stores = listFromJson(json.value(QStringLiteral("stores")));
    lists.shoppingSections = listFromJson(json.value(QStringLiteral("shoppingSections")));
    lists.fridgeSections = listFromJson(json.value(QStringLiteral("fridgeSections")));
    lists.known = listFromJson(json.value(QStringLiteral("known")));
    // Ids must pair one to one with rows; if the counts differ, both are dropped, and the next
    // table from the sender is merged as if it were the first.
    if (lists.shoppingIds.size() != lists.shopping.size()) {
        lists.shopping.clear(), lists.shoppingIds.clear();
    }
    if (lists.fridgeIds.size() != lists.fridge.size()) {
        lists.fridge.clear(), lists.fridgeIds.clear();
    }
    return lists;
}

void mergePlainPayload(int kind, const QString& body, const QString& sender, qint64 timestamp,
                       SenderLists& memory, ListsReplica& replica) {
    using namespace ChangePayloads;
    using namespace TextFormat;
    const QString name = prefix(Kind(kind));
    // Until a kind has been seen from this sender, leaving a name out cannot remove it.
    const bool knownBefore = memory.known.contains(name);
    switch (kind) {
    case ShoppingItems: {
        const Table rows = decodeTable(body, FillRule::Shopping);
        memory.shoppingIds = mergeRows(rows, memory.shopping, memory.shoppingIds, sender, timestamp,
                                       replica.shopping);
        memory.shopping = rows;
        break;
    }
    case FridgeItems: {
        const Table rows = decodeTable(body, FillRule::Home);
        memory.fridgeIds =
            mergeRows(rows, memory.fridge, memory.fridgeIds, sender, timestamp, replica.fridge);
        memory.fridge = rows;
        break;
    }
    case Stores: {
        const TextList names = namesOf(body);
        // Stores are add-only here: a plain message never removes one.
        mergeNames(names, memory.stores, knownBefore, sender, timestamp, true, replica.stores);
        memory.stores = names;
        break;
    }
    case Sections:
    case FridgeSections: {
        TextList names;
        for (const QString& section : namesOf(body)) {
            if (!names.contains(section)) {
                names << section;
            }
        }
        if (names.isEmpty()) {
            return; // a sender always has "[none]": an empty body says nothing
        }
        names.removeAll(noSection);
        names.prepend(noSection);
        TextList& before = kind == Sections ? memory.shoppingSections : memory.fridgeSections;
        NameListReplica& sections =
            kind == Sections ? replica.shoppingSections : replica.fridgeSections;
        // A backup that knows only the nine children says which sections the user kept: the
        // ones this phone has and it lacks were removed (unless changed here since).
        const bool restores = !knownBefore && sender == QLatin1String("backup");
        if (restores) {
            before = sections.names();
        }
        mergeNames(names, before, knownBefore || restores, sender, timestamp, false, sections);
        before = names;
        break;
    }
    // An unknown kind changes nothing and is not marked as seen; neither is a sections kind with
    // an empty body.
    default:
        return;
    }
    // Once the kind is marked as seen, the next message of this kind can remove names by leaving
    // them out.
    if (!knownBefore) {
        memory.known << name;
    }
}
