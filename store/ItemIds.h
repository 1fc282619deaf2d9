#pragma once

#include "store/StoreTypes.h"

// The ids of the rows of the shopping list and of what is at home. An id is given when the item
// is made and follows the item through edits; the files keep no ids.
namespace ItemIds {

// A new id: 12 random letters and digits.
QString make();

// The ids of `after`, a changed copy of `before` whose rows had `beforeIds`: a row keeps the id
// of an equal row of `before`, else of a row with the same name, in order; other rows get new ids.
QStringList follow(const Table& before, const QStringList& beforeIds, const Table& after);

} // namespace ItemIds
