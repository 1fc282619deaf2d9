/*
 * Computes the difference between two id-tagged tables. Rows at the start and end with matching
 * ids are compared in place; the rows in between are matched through a hash of ids. Unmatched ids
 * become added or removed, and the rows kept in the middle are checked for reordering and changed
 * text.
 */
#include "store/ItemChanges.h"

#include <QHash>

#include <algorithm>

ItemChanges ItemChanges::between(const Table& before, const QStringList& idsBefore,
                                 const Table& after, const QStringList& idsAfter) {
    ItemChanges changes;
    // Row counts come from the id lists, so each table must have at least as many rows as it has
    // ids.
    const int countBefore = int(idsBefore.size());
    const int countAfter = int(idsAfter.size());
    // Most assignments leave the rows before and after the change where they were: only the
    // rows in between need matching by id.
    int prefix = 0;
    while (prefix < countBefore && prefix < countAfter &&
           idsBefore.at(prefix) == idsAfter.at(prefix)) {
        if (before.at(prefix) != after.at(prefix)) {
            changes.changed.append({idsAfter.at(prefix), prefix});
        }
        ++prefix;
    }
    int suffix = 0;
    // The suffix is bounded by what the prefix leaves, so the two never overlap. Example: before
    // [a,b,c], after [a,c] gives prefix 1 and suffix 1, and the middle is only b, which is
    // reported removed at row 1.
    while (suffix < countBefore - prefix && suffix < countAfter - prefix &&
           idsBefore.at(countBefore - 1 - suffix) == idsAfter.at(countAfter - 1 - suffix)) {
        ++suffix;
    }
    QHash<QString, int> rowBefore;
    for (int row = prefix; row < countBefore - suffix; ++row) {
        rowBefore.insert(idsBefore.at(row), row);
    }
    // Items kept in the same order have growing rows in `before`.
    int lastKept = -1;
    for (int row = prefix; row < countAfter - suffix; ++row) {
        const QString& id = idsAfter.at(row);
        const auto found = rowBefore.constFind(id);
        if (found == rowBefore.cend()) {
            changes.added.append({id, row});
            continue;
        }
        const int old = *found;
        rowBefore.erase(found); // what is left at the end was removed
        // Example: a middle going from [x,y] to [y,x] keeps y first (old row 1), then x (old row 0
        // < 1), so `reordered` is set.
        if (old < lastKept) {
            changes.reordered = true;
        }
        lastKept = old;
        if (before.at(old) != after.at(row)) {
            changes.changed.append({id, row});
        }
    }
    for (auto left = rowBefore.cbegin(); left != rowBefore.cend(); ++left) {
        changes.removed.append({left.key(), left.value()});
    }
    // Hash iteration order is arbitrary, so removed items are sorted by their old row.
    std::sort(changes.removed.begin(), changes.removed.end(),
              [](const Item& a, const Item& b) { return a.row < b.row; });
    // Suffix rows are checked last, from the lowest new row up, after the prefix and middle rows,
    // so `changed` ends up in row order.
    for (int k = suffix - 1; k >= 0; --k) {
        const int rowAfter = countAfter - 1 - k;
        if (before.at(countBefore - 1 - k) != after.at(rowAfter)) {
            changes.changed.append({idsAfter.at(rowAfter), rowAfter});
        }
    }
    return changes;
}
