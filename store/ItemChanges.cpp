#include "store/ItemChanges.h"

#include <QHash>

ItemChanges ItemChanges::between(const Table& before, const QStringList& idsBefore,
                                 const Table& after, const QStringList& idsAfter) {
    ItemChanges changes;
    QHash<QString, qsizetype> rowBefore;
    rowBefore.reserve(idsBefore.size());
    for (qsizetype i = 0; i < idsBefore.size(); ++i) {
        rowBefore.insert(idsBefore.at(i), i);
    }
    // Items kept in the same order have growing indices in `before`.
    qsizetype lastKept = -1;
    for (qsizetype i = 0; i < idsAfter.size(); ++i) {
        const QString& id = idsAfter.at(i);
        const auto found = rowBefore.constFind(id);
        if (found == rowBefore.cend()) {
            changes.added.append(id);
            continue;
        }
        const qsizetype old = *found;
        rowBefore.erase(found); // what is left at the end was removed
        if (old < lastKept) {
            changes.reordered = true;
        }
        lastKept = old;
        if (before.value(old) != after.value(i)) {
            changes.changed.append(id);
        }
    }
    for (const QString& id : idsBefore) {
        if (rowBefore.contains(id)) {
            changes.removed.append(id);
        }
    }
    return changes;
}
