/*
 * Makes random 12-character ids from a chosen generator or the global one, and carries ids from an
 * old table to an edited copy of it. A row first takes the id of an identical old row, then of an
 * unclaimed old row with the same name, and otherwise gets a new id.
 */
#include "store/ItemIds.h"

#include <QHash>
#include <QRandomGenerator>

#include <deque>

namespace ItemIds {

namespace {
QRandomGenerator* chosenGenerator = nullptr;
} // namespace

void useGenerator(QRandomGenerator* generator) {
    // The pointer is not owned; passing nullptr goes back to the global generator.
    chosenGenerator = generator;
}

QString make() {
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QRandomGenerator* generator = chosenGenerator ? chosenGenerator : QRandomGenerator::global();
    QString id(12, Qt::Uninitialized);
    for (QChar& c : id) {
        // bounded(62) yields 0..61, one index per character of the 62-character alphabet, never
        // reaching the string's terminator.
        c = QLatin1Char(alphabet[generator->bounded(62)]);
    }
    return id;
}

QStringList follow(const Table& before, const QStringList& beforeIds, const Table& after) {
    QStringList ids(after.size());
    // When the ids do not line up with the old rows, nothing can be matched, so every row gets a
    // fresh id.
    if (before.size() != beforeIds.size()) {
        for (QString& id : ids) {
            id = make();
        }
        return ids;
    }
    // `used` is shared by both lookups, so each old row's id goes to at most one new row.
    std::vector<bool> used(before.size(), false);
    QHash<QStringList, std::deque<qsizetype>> byRow;
    QHash<QString, std::deque<qsizetype>> byName;
    for (qsizetype i = 0; i < before.size(); ++i) {
        byRow[before[i]].push_back(i);
        // value(0) reads an empty row's name as an empty string.
        byName[before[i].value(0)].push_back(i);
    }
    const auto take = [&](std::deque<qsizetype>& queue) -> qsizetype {
        // Entries already claimed through the other lookup are popped and dropped, since they can
        // never be given out again.
        while (!queue.empty()) {
            const qsizetype index = queue.front();
            queue.pop_front();
            if (!used[index]) {
                used[index] = true;
                return index;
            }
        }
        return -1;
    };
    // Exact matches are made first for every row, so an unchanged row keeps its id even when an
    // edited row with the same name comes before it. Example: before [Milk,1],[Milk,2] and after
    // [Milk,3],[Milk,2]: [Milk,2] keeps its id, and [Milk,3] then takes the id of [Milk,1].
    for (qsizetype i = 0; i < after.size(); ++i) {
        auto row = byRow.find(after[i]);
        const qsizetype index = row == byRow.end() ? -1 : take(*row);
        if (index >= 0) {
            ids[i] = beforeIds[index];
        }
    }
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (!ids[i].isEmpty()) {
            continue;
        }
        auto name = byName.find(after[i].value(0));
        const qsizetype index = name == byName.end() ? -1 : take(*name);
        ids[i] = index >= 0 ? beforeIds[index] : make();
    }
    return ids;
}

} // namespace ItemIds
