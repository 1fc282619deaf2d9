#pragma once

#include "store/StoreTypes.h"

class QRandomGenerator;

// The ids of the rows of the shopping list and of what is at home. An id is given when the item
// is made and follows the item through edits; the files keep no ids.
namespace ItemIds {

// A new id: 12 random letters and digits.
QString make();
// Ids come from `generator` from now on (nothing: the system's), so that a simulation replays
// the same ids for the same seed. On the main thread only.
void useGenerator(QRandomGenerator* generator);

// The ids of `after`, a changed copy of `before` whose rows had `beforeIds`: a row keeps the id
// of an equal row of `before`, else of a row with the same name, in order; other rows get new ids.
QStringList follow(const Table& before, const QStringList& beforeIds, const Table& after);

} // namespace ItemIds
