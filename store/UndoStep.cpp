/*
 * Reverts one saved change on top of the current state. undoStep copies the current snapshot and
 * reverts each list field on its own, using the state before and after the change. A field that
 * still equals its after-state simply takes the before-state. Otherwise only what the change
 * itself did is reverted, so changes made since stay in place. Item rows are matched by id, list
 * entries by value and mapping entries by key.
 */
#include "store/UndoStep.h"

#include <QSet>

namespace {

// Items: those the change added go, those it removed come back (where they were), and fields it
// changed return unless someone changed them again since.
void undoItems(Table& rows, QStringList& ids, const Table& afterRows, const QStringList& afterIds,
               const Table& beforeRows, const QStringList& beforeIds) {
    // Ids must line up with rows in all three states; if they do not, the table is left as it is.
    if (ids.size() != rows.size() || afterIds.size() != afterRows.size() ||
        beforeIds.size() != beforeRows.size()) {
        return;
    }
    if (rows == afterRows && ids == afterIds) {
        rows = beforeRows;
        ids = beforeIds;
        return;
    }
    const QSet<QString> beforeSet(beforeIds.cbegin(), beforeIds.cend());
    const QSet<QString> afterSet(afterIds.cbegin(), afterIds.cend());
    // The loop runs backwards so that removing a row never shifts rows still to be checked; it
    // removes the rows whose ids the change introduced.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        if (afterSet.contains(ids[i]) && !beforeSet.contains(ids[i])) {
            rows.removeAt(i);
            ids.removeAt(i);
        }
    }
    for (qsizetype i = 0; i < beforeIds.size(); ++i) {
        const QString& id = beforeIds[i];
        const qsizetype at = ids.indexOf(id);
        const qsizetype inAfter = afterIds.indexOf(id);
        // An id that is missing both after the change and now was removed by the change, so it is
        // put back at its old index, or at the end if the table has shrunk since: old index 4 with
        // 2 rows now gives place 2.
        if (inAfter < 0 && at < 0) {
            const qsizetype place = std::min(i, rows.size());
            rows.insert(place, beforeRows[i]);
            ids.insert(place, id);
        } else if (inAfter >= 0 && at >= 0 && afterRows[inAfter] != beforeRows[i] &&
                   rows[at] == afterRows[inAfter]) {
            rows[at] = beforeRows[i];
        }
    }
}

template <typename List> void undoList(List& list, const List& after, const List& before) {
    if (list == after) {
        list = before;
        return;
    }
    // Each entry the change added loses one occurrence, the first.
    for (const auto& entry : after) {
        if (!before.contains(entry)) {
            list.removeOne(entry);
        }
    }
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!after.contains(before[i]) && !list.contains(before[i])) {
            list.insert(std::min(i, list.size()), before[i]);
        }
    }
}

void undoMapping(Mapping& mapping, const Mapping& after, const Mapping& before) {
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A key the change added is removed only if it still holds the value the change gave it.
        if (!before.contains(it.key()) && mapping.value(it.key()) == it.value()) {
            mapping.remove(it.key());
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = mapping.constFind(it.key());
        const auto then = after.constFind(it.key());
        // A removed key comes back only if it is still missing, and a changed key gets its old
        // value back only if it still holds the changed value.
        if (then == after.cend() ? now == mapping.cend()
                                 : (now != mapping.cend() && *now == *then)) {
            mapping.insert(it.key(), it.value());
        }
    }
}

} // namespace

MealPlanSnapshot undoStep(const MealPlanSnapshot& current, const MealPlanSnapshot& after,
                          const MealPlanSnapshot& before) {
    // The ids of oldShoppingList entries are not tracked, so its rows are matched as whole rows;
    // the user, connections and timestamps stay those of current.
    MealPlanSnapshot result = current;
    undoItems(result.shoppingList, result.shoppingIds, after.shoppingList, after.shoppingIds,
              before.shoppingList, before.shoppingIds);
    undoItems(result.fridgeList, result.fridgeIds, after.fridgeList, after.fridgeIds,
              before.fridgeList, before.fridgeIds);
    undoList(result.oldShoppingList, after.oldShoppingList, before.oldShoppingList);
    undoList(result.stores, after.stores, before.stores);
    undoList(result.shoppingSections, after.shoppingSections, before.shoppingSections);
    undoList(result.fridgeSections, after.fridgeSections, before.fridgeSections);
    undoList(result.shoppingSuggestions, after.shoppingSuggestions, before.shoppingSuggestions);
    undoMapping(result.sectionMapping, after.sectionMapping, before.sectionMapping);
    undoMapping(result.imageMapping, after.imageMapping, before.imageMapping);
    undoMapping(result.imageSyncMapping, after.imageSyncMapping, before.imageSyncMapping);
    return result;
}
