#pragma once

#include "store/MealPlanSnapshot.h"

// Undoing one change of the user's own while other phones' changes may have arrived since: the
// change that turned `before` into `after` is taken back from `current`, and everything else in
// `current` stays. Items are matched by id, names and mappings by their text; a list that is
// still exactly `after` simply becomes `before`.
MealPlanSnapshot undoStep(const MealPlanSnapshot& current, const MealPlanSnapshot& after,
                          const MealPlanSnapshot& before);
