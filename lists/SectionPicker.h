#pragma once

#include "store/StoreTypes.h"

#include <QList>

// The section picker of an insert bar (shopping and at home). It is rebuilt each time the bar
// is shown and whenever the store's busy flag changes: hidden while the store is busy, and the
// selection is kept by name (`categoryText`, the section selected when the section sheet was
// last opened), falling back to index 0 ("[none]").
namespace SectionPicker {
// Returns the indices the picker offers (empty hides it) and repairs `selectedCategory`.
QList<int> sync(bool downloading, const TextList& sections, int& selectedCategory,
                const QString& categoryText);
} // namespace SectionPicker
