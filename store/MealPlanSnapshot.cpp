/*
 * Compares the ten list fields of two snapshots and leaves out the item ids, the user, the
 * connections and the timestamps, so snapshots that differ only in those count as having the same
 * lists.
 */
#include "store/MealPlanSnapshot.h"

bool MealPlanSnapshot::sameLists(const MealPlanSnapshot& other) const {
    return oldShoppingList == other.oldShoppingList && shoppingList == other.shoppingList &&
           fridgeList == other.fridgeList && stores == other.stores &&
           shoppingSections == other.shoppingSections && fridgeSections == other.fridgeSections &&
           shoppingSuggestions == other.shoppingSuggestions &&
           sectionMapping == other.sectionMapping && imageMapping == other.imageMapping &&
           imageSyncMapping == other.imageSyncMapping;
}
